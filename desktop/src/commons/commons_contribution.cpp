/*
 * Checks a benchmark request and turns it into a sealed contribution document. The request passes
 * the schema, scan source, runtime, model, measurement, prompt and age checks in that order, and
 * the first failure decides the message. The accepted values become an observation whose digest
 * serves as proof, as the key for finding duplicates and, joined with the pseudonym, as the source
 * of the contribution id. The finished document is sealed, validated and returned with the
 * observation digest. The text helpers are public because they define how machine and runtime
 * values are normalized.
 */
#include "commons/commons_contribution.hpp"

#include "commons/commons_documents.hpp"
#include "commons/commons_state.hpp"
#include "core/build_info.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"
#include "machine/gpu_classification.hpp"
#include "machine/machine_scan.hpp"
#include "ollama/benchmark_prompt.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/terminal_text.hpp"

#include <cmath>

namespace kelvanor {
namespace {

constexpr std::uint64_t kFutureToleranceMs = 300'000;       // 5 minutes
constexpr std::uint64_t kMaxBenchmarkAgeMs = 2'592'000'000; // 30 days

// Reduces the accepted runtime names to two kinds, ignoring case and outer blanks: " Ollama-WSL "
// gives "wsl", while "windows" and "linux" both give "native". Any other word is an error, with no
// default.
Result<std::string> runtime_kind(std::string_view runtime) {
    const std::string word = ascii_lower_text(trim_white_space(runtime));
    if (word == "native" || word == "ollama" || word == "windows" || word == "linux")
        return std::string("native");
    if (word == "wsl" || word == "ollama-wsl")
        return std::string("wsl");
    return fail("Runtime Benchmark Commons non autorise.");
}

// Both bounds are included; NaN and the infinities are outside every range.
bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// A rate needs at least one generated token and 200 ms of generation, so 199 ms is refused
// whatever the speed. Generation speed must reach 0.1, while prompt speed and GPU offload may be
// zero. One value out of range rejects the whole benchmark.
bool exact_api_measurement(const BenchmarkResult& b) {
    return b.success && !b.timed_out && b.measurement_source == "ollama_api" && b.eval_count >= 1 &&
           b.eval_duration_ms >= 200 && within(b.estimated_tokens_per_second, 0.1, 10000.0) &&
           within(b.prompt_tokens_per_second, 0.0, 100000.0) &&
           within(b.runtime_gpu_offload_percent, 0.0, 100.0);
}

// A measurement slightly ahead of the clock gets age 0, because the unsigned subtraction would
// wrap to a huge age. With now at 10,000,000, a measurement at 10,200,000 passes and one at
// 10,300,001 is past the five minute tolerance.
bool recent_enough(std::uint64_t measured_at_ms, std::uint64_t now_ms) {
    const std::uint64_t latest = later_ms(now_ms, kFutureToleranceMs);
    const std::uint64_t age = measured_at_ms > now_ms ? 0 : now_ms - measured_at_ms;
    return measured_at_ms <= latest && age <= kMaxBenchmarkAgeMs;
}

// An unknown count stays null, so it cannot be mistaken for a measured zero.
json optional_count(const std::optional<std::uint32_t>& value) {
    return value ? json(*value) : json(nullptr);
}

// Expects a request that already passed the checks: the measurement source and protocol id are
// written as constants, not copied from the benchmark. The prompt appears as a digest, and the
// benchmark's output is not included. Neither the pseudonym nor the current time goes in, so the
// same scan and benchmark give the same digest on each preparation. Adding a member here changes
// the digest, and with it duplicate detection and contribution ids.
json observation_of(const PrepareContributionRequest& request, std::string_view kind,
                    const std::string& ollama_ref) {
    const MachineScan& scan = request.scan;
    const BenchmarkResult& b = request.benchmark;
    const AppBuildInfo& build = app_build_info();
    return json{
        {"measured_at_ms", b.created_at_ms},
        {"hardware",
         {{"cpu_name", clean_commons_text(scan.cpu_name, "unknown", 160)},
          {"cpu_cores", optional_count(scan.cpu_cores)},
          {"ram_gb", optional_count(scan.ram_gb)},
          {"gpu_name", clean_commons_text(scan.gpu_name, "unknown", 160)},
          {"gpu_vendor", clean_commons_text(scan.gpu_vendor, "unknown", 80)},
          {"vram_gb", optional_count(scan.vram_gb)},
          {"unified_memory", scan.unified_memory},
          {"os_family", commons_os_family(scan.os_name)}}},
        {"runtime",
         {{"kind", kind},
          {"ollama_version", commons_runtime_version(scan, kind)},
          {"execution_mode", clean_commons_text(b.execution_mode, "auto", 24)},
          {"processor", clean_commons_text(b.runtime_processor, "unknown", 40)},
          {"evidence_source", clean_commons_text(b.runtime_evidence_source, "not_measured", 80)}}},
        {"model", {{"ollama_ref", ollama_ref}}},
        {"protocol",
         {{"id", "kelvanor.benchmark.short.v1"},
          {"measurement_source", "ollama_api"},
          {"standard_prompt_sha256", standard_prompt_sha256()},
          {"prompt_included", false}}},
        {"metrics",
         {{"generation_tokens_per_second", b.estimated_tokens_per_second},
          {"prompt_tokens_per_second", b.prompt_tokens_per_second},
          {"total_duration_ms", b.total_duration_ms},
          {"load_duration_ms", b.load_duration_ms},
          {"prompt_eval_count", b.prompt_eval_count},
          {"prompt_eval_duration_ms", b.prompt_eval_duration_ms},
          {"eval_count", b.eval_count},
          {"eval_duration_ms", b.eval_duration_ms},
          {"model_size_bytes", b.runtime_model_size_bytes},
          {"vram_bytes", b.runtime_vram_bytes},
          {"gpu_offload_percent", b.runtime_gpu_offload_percent}}},
        {"release",
         {{"app_version", build.app_version},
          {"channel", build.channel},
          {"build_id", build.build_id},
          {"source_commit", build.source_commit},
          {"target_os", build.target_os},
          {"target_arch", build.target_arch}}},
    };
}

} // namespace

// Blanks are collapsed before the cut, so they do not use up the limit: "  RTX   4090 " becomes
// "RTX 4090", 8 characters. The limit counts characters, not bytes. Absent text and text made of
// blanks both end as the fallback.
std::string clean_commons_text(const std::optional<std::string>& text, std::string_view fallback,
                               std::size_t max_scalars) {
    const std::string collapsed = collapse_whitespace(text.value_or(std::string()));
    std::string cut(first_scalars(collapsed, max_scalars));
    return cut.empty() ? std::string(fallback) : cut;
}

// Matches parts of the lowercased name, and the first match wins: "Ubuntu 22.04" gives "linux".
// "Darwin" contains "win" but not "windows", so it reaches the macOS test. An absent name gives
// "other".
std::string commons_os_family(const std::optional<std::string>& os_name) {
    const std::string name = ascii_lower_text(os_name.value_or(std::string()));
    if (name.find("windows") != std::string::npos)
        return "windows";
    if (name.find("linux") != std::string::npos || name.find("ubuntu") != std::string::npos)
        return "linux";
    if (name.find("mac") != std::string::npos || name.find("darwin") != std::string::npos)
        return "macos";
    return "other";
}

// Any kind other than "wsl" reads the native entry. For "wsl" the lookup path is
// "/ollama_wsl/version", and a version that is not found as text becomes "unknown".
std::string commons_runtime_version(const MachineScan& scan, std::string_view runtime_kind) {
    const char* runtime = runtime_kind == "wsl" ? "ollama_wsl" : "ollama";
    std::optional<std::string> version;
    if (const std::string* text =
            find_json_text(scan.runtimes, "/" + std::string(runtime) + "/version"))
        version = *text;
    return clean_commons_text(version, "unknown", 80);
}

// Computed on the first call and kept for the life of the program, so callers may hold the
// reference.
const std::string& standard_prompt_sha256() {
    static const std::string digest = canonical_document_digest(json(standard_benchmark_prompt()));
    return digest;
}

Result<BuiltContribution> build_commons_contribution(const PrepareContributionRequest& request,
                                                     std::string_view pseudonym,
                                                     std::uint64_t pseudonym_expires_at_ms,
                                                     std::uint64_t now_ms) {
    if (request.schema != "kelvanor.benchmark_commons.prepare_request.v1")
        return fail("Contrat de preparation Benchmark Commons invalide.");
    if (request.scan.source != kDesktopScanSource)
        return fail("Un scan natif reel est requis pour Benchmark Commons.");
    // The kind and the validated model name are kept, and the observation uses them in place of
    // the request's raw text.
    const std::string kind = TRY(runtime_kind(request.runtime));
    const std::string ollama_ref = TRY(validate_ollama_model_name(request.benchmark.model));
    if (!exact_api_measurement(request.benchmark))
        return fail("Seul un benchmark Ollama API reussi avec metriques exactes est exportable.");
    // An exact comparison: one added blank makes the prompt a custom one, and its speeds would not
    // be comparable with the standard prompt's.
    if (request.benchmark.prompt != standard_benchmark_prompt())
        return fail("Le benchmark utilise un prompt personnalise et ne peut pas rejoindre une "
                    "cohorte comparable.");
    if (!recent_enough(request.benchmark.created_at_ms, now_ms))
        return fail("Date du benchmark incompatible avec Benchmark Commons.");

    // The digest has to be taken here, before the observation is moved into the document.
    json observation = observation_of(request, kind, ollama_ref);
    std::string observation_sha256 = canonical_document_digest(observation);
    // The id depends on the observation and the pseudonym but not on the time. Preparing twice
    // under one pseudonym gives the same id, and a rotated pseudonym gives another. It is "bc-"
    // and 24 digest characters, 27 in all.
    const std::string id_digest = canonical_document_digest(
        json{{"observation_sha256", observation_sha256}, {"pseudonym", pseudonym}});
    json document = {
        {"schema", kContributionSchema},
        {"contract_version", kCommonsContractVersion},
        {"contribution_id", "bc-" + id_digest.substr(0, 24)},
        {"created_at_ms", now_ms},
        {"contributor",
         {{"pseudonym", pseudonym},
          {"pseudonym_expires_at_ms", pseudonym_expires_at_ms},
          {"rotating", true},
          {"account_linked", false}}},
        {"observation", std::move(observation)},
        {"proof",
         {{"observation_sha256", observation_sha256},
          {"source", "local_measurement"},
          {"field_test_proof", false},
          {"community_verified", false},
          {"leaderboard_eligible", false}}},
        {"privacy", commons_privacy_block()},
        {"limits",
         {"Fichier local exporte volontairement; aucune donnee n'est envoyee.",
          "Cette observation n'est ni une preuve terrain ni une validation communautaire.",
          "Aucun classement public ne peut etre produit depuis ce fichier seul."}},
    };
    // Sealing waits until every member is set, and the validation then reads the sealed form. A
    // document that fails either step is not returned.
    TRY(seal_commons_document(document));
    TRY(validate_commons_contribution(document));
    return BuiltContribution{std::move(document), std::move(observation_sha256)};
}

} // namespace kelvanor
