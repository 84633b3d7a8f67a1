#include "mcp/bridge_snapshot.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

// The backend's own documents use the backend's float form.
std::string snapshot_text_of(const json& value) {
    return canonical_text(value, FloatForm::canonical);
}

Result<void> check_mcp_tools(const json& snapshot) {
    const json* tools = find_json_pointer(snapshot, "/mcp/tools");
    if (!tools || !tools->is_array())
        return fail("Liste des outils MCP locale invalide.");
    bool complete = tools->size() == kBridgeToolNames.size();
    for (std::string_view name : kBridgeToolNames) {
        bool found = false;
        for (const json& tool : *tools)
            found = found || (tool.is_string() && tool.get_ref<const std::string&>() == name);
        complete = complete && found;
    }
    if (!complete)
        return fail("Catalogue des outils MCP local incomplet.");
    return {};
}

} // namespace

Result<void> check_snapshot_flag(const json& value, std::string_view pointer, bool required) {
    const json* found = find_json_pointer(value, pointer);
    if (found && found->is_boolean() && found->get<bool>() == required)
        return {};
    return fail("Contrat local invalide: " + std::string(pointer) + " doit valoir " +
                (required ? "true" : "false") + ".");
}

Result<void> validate_capability_passport(const json& passport) {
    if (!json_text_is(passport, "/document_kind", "capability_snapshot"))
        return fail("Type de document de capacites invalide.");
    if (!json_text_is(passport, "/passport_version", "1.6.0"))
        return fail("Version de l'instantane de capacites invalide.");
    for (const auto& [pointer, expected] :
         {std::pair{"/assurance/level", "self_consistency_only"},
          std::pair{"/assurance/producer_layer", "shell_webview"},
          std::pair{"/assurance/digest_generated_by", "web_crypto_sha256"},
          std::pair{"/integrity/verification_semantics", "coherence_not_provenance"}}) {
        if (!json_text_is(passport, pointer, expected))
            return fail("Niveau d'assurance de l'instantane invalide.");
    }
    for (const auto& [pointer, required] : {std::pair{"/assurance/backend_rederived", false},
                                            std::pair{"/assurance/os_key_attested", false},
                                            std::pair{"/assurance/machine_identity_proven", false},
                                            std::pair{"/assurance/owner_identity_proven", false},
                                            std::pair{"/assurance/provenance_verified", false},
                                            std::pair{"/integrity/identity_signature", false},
                                            std::pair{"/assurance/portable_unsigned_json", true}})
        TRY(check_snapshot_flag(passport, pointer, required));
    return {};
}

Result<void> verify_passport_integrity(const json& passport) {
    if (!json_text_is(passport, "/integrity/algorithm", "SHA-256"))
        return fail("Algorithme du checksum de l'instantane invalide.");
    if (!json_text_is(passport, "/integrity/canonicalization", "recursive-key-sort-json-v1"))
        return fail("Canonicalisation de l'instantane invalide.");
    const json* stored = find_json_pointer(passport, "/integrity/digest");
    std::string digest = stored && stored->is_string() ? stored->get<std::string>() : "";
    for (char& c : digest)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!is_sha256_hex(digest))
        return fail("Checksum SHA-256 de l'instantane invalide.");
    json unsealed = passport;
    if (unsealed.is_object())
        unsealed.erase("integrity");
    if (canonical_document_digest(unsealed, FloatForm::ecmascript) != digest)
        return fail("Coherence de l'instantane non verifiee.");
    return {};
}

Result<std::string> validate_capability_bridge_payload(const json& snapshot) {
    if (!json_text_is(snapshot, "/schema", "kelvanor.local_capability_bridge.v1") ||
        !snapshot.is_object())
        return fail("Schema de passerelle locale invalide.");
    if (!json_text_is(snapshot, "/contract_version", "2026-07-27"))
        return fail("Version de contrat local invalide.");
    for (const auto& [pointer, required] :
         {std::pair{"/read_only", true}, std::pair{"/permissions/read_capabilities", true},
          std::pair{"/permissions/install_models", false},
          std::pair{"/permissions/delete_models", false},
          std::pair{"/permissions/run_benchmark", false}, std::pair{"/permissions/run_chat", false},
          std::pair{"/permissions/access_personal_files", false},
          std::pair{"/permissions/run_backtests", false},
          std::pair{"/permissions/execute_trades", false},
          std::pair{"/permissions/write_configuration", false},
          std::pair{"/privacy/local_only", true}, std::pair{"/privacy/ephemeral", true},
          std::pair{"/privacy/raw_prompts_included", false},
          std::pair{"/privacy/raw_model_outputs_included", false},
          std::pair{"/privacy/account_tokens_included", false}, std::pair{"/mcp/read_only", true},
          std::pair{"/mcp/actions_exposed", false}})
        TRY(check_snapshot_flag(snapshot, pointer, required));
    if (!json_text_is(snapshot, "/mcp/transport", "streamable_http"))
        return fail("Transport MCP local invalide.");
    if (!json_text_is(snapshot, "/mcp/protocol_version", "2025-11-25"))
        return fail("Version de protocole MCP locale invalide.");
    TRY(check_mcp_tools(snapshot));
    if (!json_text_is(snapshot, "/passport/schema", "kelvanor.ai_capability_passport.v1"))
        return fail("Schema de l'instantane de capacites invalide.");
    const json& passport = snapshot.at("passport");
    TRY(validate_capability_passport(passport));
    TRY(verify_passport_integrity(passport));
    std::string text = snapshot_text_of(snapshot);
    if (text.size() > kBridgeSnapshotMaxBytes)
        return fail("Instantane local trop volumineux: " + std::to_string(text.size()) +
                    " octets (maximum " + std::to_string(kBridgeSnapshotMaxBytes) + ").");
    return text;
}

Result<std::shared_ptr<const FrozenBridgeItems>> freeze_bridge_snapshot(const json& snapshot) {
    auto items = std::make_shared<FrozenBridgeItems>();
    items->snapshot_text = TRY(validate_capability_bridge_payload(snapshot));
    items->passport_text = snapshot_text_of(snapshot.at("passport"));
    const auto member = [&snapshot](const char* key, json absent) {
        auto it = snapshot.find(key);
        return it == snapshot.end() ? absent : *it;
    };
    items->models_text =
        snapshot_text_of(json{{"schema", "kelvanor.local_capability_models.v1"},
                              {"read_only", true},
                              {"installed_models", member("installed_models", json::array())},
                              {"recommendation", member("recommendation", nullptr)}});
    items->handoff_text = snapshot_text_of(json{{"schema", "kelvanor.local_drelmont_handoff.v1"},
                                                {"read_only", true},
                                                {"handoff", member("drelmont", nullptr)}});
    items->snapshot = snapshot;
    return std::shared_ptr<const FrozenBridgeItems>(std::move(items));
}

} // namespace kelvanor
