#pragma once
// A valid bridge snapshot for tests, with a passport sealed the way the page
// seals it (its number form).
#include "core/canonical_json.hpp"
#include "mcp/bridge_snapshot.hpp"

namespace kelvanor::test {

inline json seal_passport(json passport) {
    passport.erase("integrity");
    const std::string digest = canonical_document_digest(passport, FloatForm::ecmascript);
    passport["integrity"] = {{"algorithm", "SHA-256"},
                             {"canonicalization", "recursive-key-sort-json-v1"},
                             {"scope", "canonical_document_without_integrity"},
                             {"digest", digest},
                             {"identity_signature", false},
                             {"verification_semantics", "coherence_not_provenance"},
                             {"statement", "Cohérence JSON seulement."}};
    return passport;
}

inline json bridge_passport() {
    return seal_passport(json{
        {"schema", "kelvanor.ai_capability_passport.v1"},
        {"document_kind", "capability_snapshot"},
        {"passport_version", "1.6.0"},
        {"assurance",
         {{"level", "self_consistency_only"},
          {"producer_layer", "shell_webview"},
          {"digest_generated_by", "web_crypto_sha256"},
          {"native_rederived", false},
          {"os_key_attested", false},
          {"machine_identity_proven", false},
          {"owner_identity_proven", false},
          {"provenance_verified", false},
          {"portable_unsigned_json", true}}},
        {"binding", {{"app_version", "0.1.0"}, {"build_id", "b1"}, {"os", "linux"}}},
        {"machine", {{"cpu", "Ryzen 7"}, {"ram_gb", 32}, {"vram_gb", 12.0}}},
        {"machine_provenance", "scan_local"},
        {"hardware_doctor", {{"verdict", "prêt"}}},
        {"runtime_readiness", {{"ollama", true}}},
        {"model_autopilot", {{"winner", "qwen3:8b"}}},
        {"measurements", {{"tiny", 1.5e-7}, {"small", 0.000001}, {"tps", 41.3}}},
    });
}

inline json bridge_snapshot() {
    const json passport = bridge_passport();
    json tools = json::array();
    for (std::string_view name : kBridgeToolNames)
        tools.push_back(name);
    return json{
        {"schema", "kelvanor.local_capability_bridge.v1"},
        {"contract_version", "2026-07-27"},
        {"generated_at", "2026-12-17T00:00:00.000Z"},
        {"read_only", true},
        {"producer",
         {{"name", "Kelvanor Local Tarvelo"}, {"role", "local_ai_capability_provider"}}},
        {"permissions",
         {{"read_capabilities", true},
          {"install_models", false},
          {"delete_models", false},
          {"run_benchmark", false},
          {"run_chat", false},
          {"access_personal_files", false},
          {"run_backtests", false},
          {"execute_trades", false},
          {"write_configuration", false}}},
        {"privacy",
         {{"local_only", true},
          {"ephemeral", true},
          {"raw_prompts_included", false},
          {"raw_model_outputs_included", false},
          {"account_tokens_included", false},
          {"token_persisted", false}}},
        {"mcp",
         {{"read_only", true},
          {"actions_exposed", false},
          {"transport", "streamable_http"},
          {"protocol_version", "2025-11-25"},
          {"server_version", "0.1.0"},
          {"tools", tools},
          {"resources",
           {"kelvanor://passport/current", "kelvanor://models/installed",
            "kelvanor://recommendation/current", "kelvanor://drelmont/handoff"}}}},
        {"passport", passport},
        {"installed_models",
         {{{"model_name", "qwen3"}, {"model_tag", "8b"}, {"size_gb", 5}},
          {{"model_name", "mistral"}, {"model_tag", "7b"}, {"size_gb", 4.1}}}},
        {"benchmark_proofs", {{{"model", "qwen3:8b"}, {"tokens_per_second", 41.3}}}},
        {"bottleneck_explainer", nullptr},
        {"measured_decision", nullptr},
        {"proof_card", nullptr},
        {"recommendation",
         {{"usage_profile", "assistant"},
          {"recommended_model", "qwen3:8b"},
          {"confidence", "haute"},
          {"source", "recommendation_engine_v2"}}},
        {"drelmont",
         {{"schema", "kelvanor.drelmont_readiness.v1"},
          {"status", "ready"},
          {"read_only", true},
          {"recommended_model", "qwen3:8b"}}},
    };
}

} // namespace kelvanor::test
