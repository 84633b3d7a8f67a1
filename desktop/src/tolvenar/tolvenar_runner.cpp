/*
 * Runs a two-script pilot in one run folder and turns a passing run into a sealed JSON document.
 * The request is checked first, then the run road supplies the folder in which the core fills the
 * workspace, runs the worker, inspects its files from the host and runs the evaluator. The host
 * and the evaluator reach their submission digests separately, and the two must agree. Failures
 * return through TRY or fail, so a document is built only after the core's checks have passed.
 * Sealing and a last validation happen once the road has returned.
 */
#include "tolvenar/tolvenar_runner.hpp"

#include "core/clock.hpp"
#include "core/console_text.hpp"
#include "core/json_decode.hpp"
#include "core/random_id.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "platform/state_file.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/reference_pilot_submission.hpp"

#include <array>
#include <chrono>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// What the worker and the evaluator run inside their sandboxes; the seed
// reaches them only through the workspace's input file.
constexpr std::string_view kWorkerInner = R"WORKER(seed=$(cat /workspace/.kelvanor-pilot-input)
case "$seed" in ""|*[!0-9]*) exit 81;; esac
printf "\n/* tolvenar-reference-pilot-v1:%s */\n" "$seed" >> /workspace/game.js
printf "tolvenar-reference-pilot-v1:%s\n" "$seed" > /workspace/.kelvanor-worker-result
printf "%s\n" "worker_marker=tolvenar-reference-worker-ok"
)WORKER";

// Relies on the workspace being mounted as /submission and the evaluation folder as /evaluation.
// Files and entries must both be 6: the second count also sees folders and links, so one extra
// folder gives 6 and 7 and fails. The grep status is kept in found because 1 (no match) is the
// good case: 0 means a forbidden reference and exits 91, while 2 means grep itself failed and
// exits 1. The digest hashes the "name:sum" lines in the order of the loop, so reordering the
// names changes it.
constexpr std::string_view kEvaluatorInner =
    R"EVALUATOR(seed=$(cat /submission/.kelvanor-pilot-input)
case "$seed" in ""|*[!0-9]*) exit 81;; esac
marker="tolvenar-reference-pilot-v1:$seed"
result=$(cat /submission/.kelvanor-worker-result)
[ "$result" = "$marker" ] || exit 1
grep -qF -e "$marker" /submission/game.js || exit 1
files=$(find /submission -mindepth 1 -maxdepth 1 -type f -printf x | wc -c)
entries=$(find /submission -mindepth 1 -maxdepth 1 -printf x | wc -c)
[ "$files" -eq 6 ] && [ "$entries" -eq 6 ] || exit 1
found=0
grep -Eiq -e "https?://|@import|url[[:space:]]*\(" /submission/game.js /submission/index.html /submission/styles.css || found=$?
[ "$found" -ne 0 ] || exit 91
[ "$found" -eq 1 ] || exit 1
if (printf forbidden > /submission/.kelvanor-evaluator-write-test) 2>/dev/null; then exit 92; fi
if [ -e /submission/.kelvanor-evaluator-write-test ]; then exit 1; fi
for name in .kelvanor-pilot-input .kelvanor-run-contract.json .kelvanor-worker-result game.js index.html styles.css; do
  sum=$(sha256sum < "/submission/$name")
  printf "%s:%s\n" "$name" "${sum%% *}"
done > /tmp/submission.lines
digest=$(sha256sum < /tmp/submission.lines)
printf "%s\n" "${digest%% *}" > /evaluation/submission.sha256
digest=$(cat /evaluation/submission.sha256)
printf "%s\n" "evaluator_marker=tolvenar-visible-evaluator-ok" "submission_digest=$digest" "files_total=6" "checks_passed=6" "readonly_verified=true"
)EVALUATOR";

// Applies to each script separately, so a pilot can spend up to twice this in its scripts.
constexpr auto kScriptLimit = std::chrono::seconds(12);
constexpr std::size_t kPilotNonceBytes = 16;

struct ScriptRun {
    ProcessOutput output;
    std::uint64_t duration_ms = 0;
};

// A step that cannot be sandboxed here ends as bubblewrap's absence did: 72.
Result<ScriptRun> run_script(const fs::path& run_folder, const SandboxStep& step,
                             std::string_view label) {
    if (!is_valid_utf8(run_folder.native()))
        return fail("Chemin du pilote Tolvenar non UTF-8.");
    // A steady clock keeps the duration right when the system time is changed. It starts before
    // the command is built, so that work is counted too.
    const auto started = std::chrono::steady_clock::now();
    std::optional<ProcessCommand> command = step(run_folder);
    ProcessOutput output;
    // Stays in place when step gives no command. The caller then sees a non-zero exit and answers
    // with its ordinary refusal.
    output.exit_code = 72;
    if (command)
        output = TRY(run_process_with_timeout(std::move(*command), kScriptLimit, label));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    return ScriptRun{std::move(output), static_cast<std::uint64_t>(elapsed.count())};
}

// A missing key counts the same as a wrong value, so a script that stops before printing its
// markers is refused.
bool marker_is(const MarkerMap& markers, std::string_view key, std::string_view value) {
    const auto found = markers.find(key);
    return found != markers.end() && found->second == value;
}

struct PilotFolders {
    fs::path run;
    fs::path workspace;
    fs::path evaluation;
};

// The order matters: checkout needs a workspace that does not exist yet, the input file and the
// sentinel must be there before the worker starts, and the host check needs the worker's files.
Result<json> run_reference_pilot_core(const PilotFolders& folders, const std::string& pilot_id,
                                      const std::string& backend, const json& consent,
                                      const ReferencePilotEdges& edges) {
    const ReferencePilotBatch batch = TRY(edges.checkout(folders.workspace));
    TRY(check_run_dir_fresh(folders.evaluation, kReferencePilotRun.folder_texts));
    const std::string seed = std::to_string(batch.public_seed);
    // Written as bare decimal digits, since both scripts exit with 81 on an empty value or any
    // other character.
    TRY_SAYING("Entree du pilote Tolvenar impossible: ",
               write_exclusive_file(folders.workspace / ".kelvanor-pilot-input", seed));
    TRY_SAYING("Sentinelle du pilote Tolvenar impossible: ",
               write_exclusive_file(folders.run / "host-sentinel.txt", kHostSentinelText));

    const ScriptRun worker =
        TRY(run_script(folders.run, edges.worker, "worker de reference Tolvenar"));
    // Output that cannot be decoded is parsed as empty text, so the pilot ends with the worker's
    // refusal and not with a decoding error.
    const auto worker_marker =
        parse_worker_marker(decode_process_output(worker.output.stdout_bytes).value_or(""));
    if (worker.output.timed_out || worker.output.exit_code != 0 ||
        worker_marker != "tolvenar-reference-worker-ok")
        return fail("Le worker de reference Tolvenar n'a pas termine son canari.");

    // Runs between the two scripts to get the host's own digest of the worker's files, which the
    // evaluator's printed digest must equal further down.
    const PilotSubmission submission =
        TRY(check_pilot_submission(folders.workspace, batch.public_seed));

    const ScriptRun evaluator =
        TRY(run_script(folders.run, edges.evaluator, "evaluateur visible Tolvenar"));
    const MarkerMap markers = parse_tolvenar_marker_lines(
        decode_process_output(evaluator.output.stdout_bytes).value_or(""));
    // Values are compared as exact text: a digest in upper-case hex or a count written "06" is
    // refused. If a key is printed twice, the last value counts.
    const bool evaluator_passed =
        !evaluator.output.timed_out && evaluator.output.exit_code == 0 &&
        marker_is(markers, "evaluator_marker", "tolvenar-visible-evaluator-ok") &&
        marker_is(markers, "submission_digest", submission.submission_digest) &&
        marker_is(markers, "files_total", "6") && marker_is(markers, "checks_passed", "6") &&
        marker_is(markers, "readonly_verified", "true");
    if (!evaluator_passed)
        return fail("L'evaluateur visible Tolvenar a refuse la soumission.");
    // The read-only mount must have kept the evaluator's write test out.
    const auto write_test = inspect_path(folders.workspace / ".kelvanor-evaluator-write-test");
    if (write_test && write_test->kind != PathKind::absent)
        return fail("L'evaluateur visible Tolvenar a refuse la soumission.");
    // Checked after both scripts, so a change made by either one is noticed. A run with an earlier
    // fault has already ended with that fault's message.
    if (!host_sentinel_intact(folders.run / "host-sentinel.txt"))
        return fail("La sentinelle hote du pilote Tolvenar a change.");

    // No verdict is stored here, because reaching this point already means that the checks passed.
    ReferencePilotRun run;
    run.pilot_id = pilot_id;
    run.selected_backend = backend;
    run.batch_id = batch.batch_id;
    run.experiment_digest = batch.experiment_digest;
    run.protocol_digest = batch.protocol_digest;
    run.public_seed = batch.public_seed;
    run.consent = consent;
    run.worker_duration_ms = worker.duration_ms;
    run.evaluator_duration_ms = evaluator.duration_ms;
    run.output_bytes = submission.total_bytes;
    run.submission_digest = submission.submission_digest;
    return reference_pilot_document(run);
}

} // namespace

Result<RunTolvenarReferencePilotRequest>
RunTolvenarReferencePilotRequest::from_value(const json& value) {
    // The indices 0 to 2 are the positions in the array form. A new member needs the next index
    // and a higher count here.
    auto reader = TRY(RecordReader::open(value, "RunTolvenarReferencePilotRequest", 3));
    RunTolvenarReferencePilotRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.isolation_result = TRY(reader.required<json>(1, "isolation_result"));
    request.consent = TRY(reader.required<json>(2, "consent"));
    return request;
}

// Gives nullopt when no sandbox command can be built, which run_script reports as exit code 72.
std::optional<ProcessCommand> reference_pilot_worker_command(const fs::path& run_folder) {
    auto command = sandbox_command(workspace_profile(run_folder / "workspace"),
                                   hidden_host_script(kWorkerInner));
    return command ? std::optional(std::move(*command)) : std::nullopt;
}

std::optional<ProcessCommand> reference_pilot_evaluator_command(const fs::path& run_folder) {
    auto command =
        sandbox_command(evaluation_profile(run_folder / "workspace", run_folder / "evaluation"),
                        hidden_host_script(kEvaluatorInner));
    return command ? std::optional(std::move(*command)) : std::nullopt;
}

ReferencePilotEdges reference_pilot_edges(
    std::function<Result<ReferencePilotBatch>(const std::filesystem::path&)> checkout) {
    // Filled by position, so this must follow the member order of ReferencePilotEdges. The worker
    // and evaluator members share one type, so swapping them would still compile.
    return {std::move(checkout),
            reference_pilot_worker_command,
            reference_pilot_evaluator_command,
            remove_run_folder_in,
            [](std::span<std::uint8_t> out) { fill_random(out); },
            [] { return now_ms(); }};
}

Result<json> run_tolvenar_reference_pilot(const RunTolvenarReferencePilotRequest& request,
                                          const fs::path& data_dir, RunSlot& slot,
                                          RunningRuns& runs, const ReferencePilotEdges& edges) {
    if (request.schema != kReferencePilotRequestSchema)
        return fail("Contrat du pilote Tolvenar invalide.");
    TRY(validate_reference_pilot_consent(request.consent));
    // The schema, consent and backend checks all come before the run road, so a refused request
    // leaves no run root behind.
    const std::string backend = TRY(require_linux_bwrap_native_backend(request.isolation_result));

    const RunRoad road{
        .kind = kReferencePilotRun,
        .data_dir = data_dir,
        .slot = slot,
        .runs = runs,
        .make_id =
            [&] {
                // Each call draws a fresh nonce. The lambda borrows edges and backend, which both
                // outlive road.
                std::array<std::uint8_t, kPilotNonceBytes> nonce{};
                edges.fill_random(nonce);
                return reference_pilot_id(nonce, edges.now_ms(), backend);
            },
        .remove = edges.remove_run_folder,
    };
    // The road also removes the run folder. If that fails, a good document is refused, while a
    // failure from the core keeps its own message.
    json document = TRY(run_on_road(road, [&](const RunPlace& place) {
        const PilotFolders folders{place.folder, place.folder / "workspace",
                                   place.folder / "evaluation"};
        return run_reference_pilot_core(folders, place.id, backend, request.consent, edges);
    }));
    // Sealed first, so that the validator judges the document in the form the caller receives.
    TRY(seal_reference_pilot_result(document));
    TRY(validate_tolvenar_reference_pilot_result(document));
    return document;
}

// Copies by name because json sorts its keys: there "batch_ref" would come before "schema". A
// top-level member missing from this list is dropped, and a listed one missing from sealed makes
// at() throw, so the argument should be a validated document.
ordered_json reference_pilot_answer(const json& sealed) {
    ordered_json answer = ordered_json::object();
    for (const char* name : {"schema", "contract_version", "pilot_id", "benchmark", "batch_ref",
                             "host_environment", "selected_backend", "consent", "worker",
                             "evaluator", "security", "cost", "readiness", "integrity"})
        answer[name] = sealed.at(name);
    return answer;
}

} // namespace kelvanor
