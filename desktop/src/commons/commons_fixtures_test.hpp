/*
 * Supplies a chain of valid test data, each step fed by the one before. A request becomes a
 * contribution, the contribution an active export entry, and the entry can then be revoked or
 * answered by the two server receipts; entries finally go into a sealed registry. Ids and digests
 * are carried along the chain, so the pieces refer to one another correctly. The server receipts
 * are written out by hand, while contributions and local receipts come from the real builders.
 */
#pragma once
// Requests, documents and registries for the commons tests, built through
// the module's own builders so each test changes one thing.
#include "commons/commons_contribution.hpp"
#include "commons/commons_documents.hpp"
#include "commons/commons_receipt.hpp"
#include "commons/commons_registry.hpp"
#include "machine/machine_scan.hpp"
#include "ollama/benchmark_prompt.hpp"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kelvanor::test {

inline constexpr std::uint64_t kNow = 1'800'000'000'000;
// The registry fixture stores this same value, so by default contributions and registry agree on
// the pseudonym.
inline const std::string kPseudonym = "anon-" + std::string(24, 'a');

inline std::string upper_case(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// By default the measurement was taken 60'000 ms, one minute, before kNow, so it never lies in the
// future of the tests' clock.
inline PrepareContributionRequest commons_request(std::uint64_t measured_at_ms = kNow - 60'000) {
    PrepareContributionRequest request;
    request.schema = "kelvanor.benchmark_commons.prepare_request.v1";
    request.runtime = "native";
    request.destination = "app_data";
    // A reference, so the assignments below fill the request itself; the same goes for the
    // benchmark further down.
    MachineScan& scan = request.scan;
    scan.name = "Ryzen 7 / RTX 4070";
    scan.machine_key = "local-0123456789abcdef";
    scan.source = std::string(kDesktopScanSource);
    scan.os_name = "Ubuntu 24.04";
    scan.cpu_name = "AMD Ryzen 7 7700";
    scan.cpu_cores = 8;
    scan.ram_gb = 32;
    scan.gpu_name = "NVIDIA GeForce RTX 4070";
    scan.gpu_vendor = "NVIDIA";
    scan.vram_gb = 12;
    // One runtime is installed with a version and the other is absent with a null version, so both
    // forms are present.
    scan.runtimes = {{"ollama", {{"installed", true}, {"version", "0.12.3"}}},
                     {"ollama_wsl", {{"installed", false}, {"version", nullptr}}}};
    BenchmarkResult& b = request.benchmark;
    b.model = "qwen3:0.6b";
    b.prompt = standard_benchmark_prompt();
    b.measurement_source = "ollama_api";
    b.success = true;
    b.estimated_tokens_per_second = 41.5;
    b.prompt_tokens_per_second = 310.25;
    // The parts fit within the total: 300 ms loading, 80 ms for the prompt and 1900 ms generating
    // make 2280 of the 2400 ms. A test that changes one of them should keep this in mind.
    b.total_duration_ms = 2400;
    b.load_duration_ms = 300;
    b.prompt_eval_count = 24;
    b.prompt_eval_duration_ms = 80;
    b.eval_count = 80;
    b.eval_duration_ms = 1900;
    // Both sizes are equal, which agrees with the 100 percent offload and the "100% GPU" text
    // below.
    b.runtime_model_size_bytes = 522'000'000;
    b.runtime_vram_bytes = 522'000'000;
    b.runtime_gpu_offload_percent = 100.0;
    b.execution_mode = "auto";
    b.runtime_processor = "100% GPU";
    b.runtime_evidence_source = "ollama_api_ps";
    b.output_text = "La VRAM garde le modele pres du GPU.";
    b.created_at_ms = measured_at_ms;
    return request;
}

inline BuiltContribution commons_contribution(const std::string& pseudonym = kPseudonym,
                                              std::uint64_t measured_at_ms = kNow - 60'000) {
    // The kNow + 1000 passed here equals the default pseudonym expiry in commons_registry. value()
    // throws on a refused request, so a broken fixture stops the test at once.
    return build_commons_contribution(commons_request(measured_at_ms), pseudonym, kNow + 1000, kNow)
        .value();
}

// An active export entry of `contribution`, as the export writes it.
inline json commons_export_entry(const json& contribution, std::uint64_t at = kNow) {
    const std::string id = contribution["contribution_id"];
    const std::string observation = contribution["proof"]["observation_sha256"];
    // The document digest is the contribution's own seal, so a contribution changed and sealed
    // again needs a new entry as well.
    const std::string digest = contribution["integrity"]["digest"];
    const std::string filename = commons_export_filename(id);
    // The receipt is built from the same variables as the entry, so the two cannot disagree on an
    // id, a digest, the name or the time.
    json receipt =
        build_commons_receipt({"export", id, observation, digest, "app_data", filename, at, false})
            .value();
    return {
        {"contribution_id", id},
        {"observation_sha256", observation},
        {"document_sha256", digest},
        {"destination", "app_data"},
        {"filename", filename},
        {"exported_at_ms", at},
        {"revoked_at_ms", nullptr},
        {"file_deleted", false},
        {"server_submitted_at_ms", nullptr},
        {"server_revoked_at_ms", nullptr},
        {"server_submission_receipt", nullptr},
        {"server_revocation_receipt", nullptr},
        {"contribution", contribution},
        {"export_receipt", std::move(receipt)},
    };
}

// `entry` revoked locally at `at`, as the local revocation leaves it.
inline json revoked_entry(json entry, std::uint64_t at = kNow) {
    const std::string id = entry["contribution_id"];
    entry["revoked_at_ms"] = at;
    entry["file_deleted"] = true;
    entry["revocation_filename"] = commons_revocation_filename(id);
    // The receipt takes its ids, destination and name from the entry, and its time and deleted
    // flag match those just set.
    entry["revocation_receipt"] =
        build_commons_receipt({"revoke", id, entry["observation_sha256"], entry["document_sha256"],
                               entry["destination"], entry["filename"], at, true})
            .value();
    return entry;
}

// The digest is one character repeated 64 times: it has the right shape but is computed from
// nothing, as the declaration itself says. The two receipts use 'd' and 'e', so a mix-up between
// them is visible.
inline json server_digest_declaration(char digit) {
    return {{"algorithm", "SHA-256"},
            {"scope", "opaque_server_receipt_correlation"},
            {"verification", "format_and_binding_only_not_cryptographic"},
            {"digest", std::string(64, digit)}};
}

// The maker's receipt of an accepted submission of `entry`.
inline json server_submission_receipt(const json& entry, std::uint64_t accepted_at = kNow) {
    return {
        {"schema", "kelvanor.benchmark_commons.server_receipt.v1"},
        {"contract_version", "2026-07-28"},
        {"status", "accepted"},
        {"contribution_id", entry["contribution_id"]},
        {"observation_sha256", entry["observation_sha256"]},
        {"document_sha256", entry["document_sha256"]},
        {"accepted_at_ms", accepted_at},
        {"verification",
         {{"document_integrity", true},
          {"machine_account_match", true},
          {"benchmark_account_match", true},
          {"server_deduplicated", true},
          {"cohort_key", std::string(64, 'c')}}},
        {"network", {{"received", true}, {"transport", "authenticated_https_candidate"}}},
        {"proof",
         {{"field_test_proof", false},
          {"community_verified", false},
          {"leaderboard_eligible", false}}},
        {"privacy",
         {{"account_identifier_returned", false},
          {"machine_identifier_returned", false},
          {"subject_key_returned", false},
          {"ip_stored_in_commons_record", false},
          {"user_agent_stored_in_commons_record", false},
          {"raw_prompt_stored", false},
          {"model_output_stored", false}}},
        {"revocation", {{"available_to_authenticated_owner", true}}},
        {"retention", {{"maximum_days", 180}, {"revocation_supported", true}}},
        {"server_digest_declaration", server_digest_declaration('d')},
    };
}

// Bound to the entry in the same way as the submission receipt, but with its own schema, status
// and time member.
inline json server_revocation_receipt(const json& entry, std::uint64_t revoked_at = kNow) {
    return {
        {"schema", "kelvanor.benchmark_commons.server_revocation.v1"},
        {"contract_version", "2026-07-28"},
        {"status", "revoked"},
        {"contribution_id", entry["contribution_id"]},
        {"observation_sha256", entry["observation_sha256"]},
        {"document_sha256", entry["document_sha256"]},
        {"revoked_at_ms", revoked_at},
        {"reason", "authenticated_owner_request"},
        {"proof",
         {{"field_test_proof", false},
          {"community_verified", false},
          {"leaderboard_eligible", false}}},
        {"privacy",
         {{"account_identifier_returned", false},
          {"machine_identifier_returned", false},
          {"subject_key_returned", false}}},
        {"server_digest_declaration", server_digest_declaration('e')},
    };
}

// A sealed registry holding `exports`, its pseudonym valid until `expires`.
inline json commons_registry(json exports = json::array(), std::uint64_t expires = kNow + 1000) {
    json registry = {
        {"schema", "kelvanor.benchmark_commons.local_registry.v1"},
        {"contract_version", "2026-07-28"},
        {"pseudonym",
         {{"value", kPseudonym},
          {"issued_at_ms", expires - kPseudonymLifetimeMs},
          {"expires_at_ms", expires},
          {"rotation_days", 30}}},
        {"exports", std::move(exports)},
        {"revocations", json::array()},
        {"updated_at_ms", kNow},
    };
    // Sealing comes last because the seal covers the finished content; a test that edits the
    // registry afterwards has to seal it again. The failure is thrown because ASSERT macros cannot
    // be used in a function that returns a value.
    if (auto sealed = seal_commons_document(registry); !sealed)
        throw std::runtime_error(sealed.error());
    return registry;
}

} // namespace kelvanor::test
