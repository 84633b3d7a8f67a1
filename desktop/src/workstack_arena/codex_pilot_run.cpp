/*
 * Takes a Codex pilot from its request to a sealed receipt, and holds the native way of running
 * the Codex CLI. The request is checked first, then the run road supplies a folder and an id, and
 * the run inside that folder goes from checkout to preflight, Codex, contract comparison, static
 * gate and browser. The contract and the game files are hashed before Codex starts and again after
 * it stops, so the order of those steps carries the meaning. Each step returns at its first
 * failure, and a receipt is built only when they have all passed.
 */
#include "workstack_arena/codex_pilot_run.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "run_road/run_on_road.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "workstack_arena/codex_sandbox.hpp"
#include "workstack_arena/workstack_arena_folders.hpp"
#include "workstack_arena/workstack_arena_receipt.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Adjacent literals join without a separator, so only an explicit \n ends a line for Codex. The
// receipt carries this text's SHA-256, so changing a single byte here changes prompt_sha256 in
// later receipts.
constexpr std::string_view kPrompt =
    "You are the Codex CLI worker for the public Kelvanor Tolvenar Vodavo Dizu v1 pilot.\n"
    "Read .kelvanor-run-contract.json, index.html, styles.css and game.js in the current "
    "disposable workspace.\n"
    "Implement the complete public task and every visible check described by the run contract.\n"
    "Its member visible_gameplay_contract is what the judge checks: the API global and its "
    "methods, the snapshot schema, the DOM ids and attributes, the candidate marker, the exact "
    "text the static gate requires and refuses, how the page is opened (file://, one classic "
    "script) and how a player plays it. Follow every part of it.\n"
    "Modify only index.html, styles.css and game.js.\n"
    "Do not modify .kelvanor-run-contract.json and do not create any file or directory.\n"
    "Use no external dependency, remote URL, network call, iframe, form or embedded object.\n"
    "Keep deterministic behavior for every supplied seed and support keyboard, mouse and touch.\n"
    "Do not inspect environment variables or files outside the current workspace.\n"
    "Do not access another repository or publish, merge, commit, install or download anything.\n"
    "Finish the implementation in the workspace, perform only local checks, then stop.";

// The prompt spells this same name out, so the two must change together.
constexpr std::string_view kContractName = ".kelvanor-run-contract.json";
// The run contract is a small document the sandbox wrote; more is no contract.
constexpr std::size_t kContractCap = 1024 * 1024;

// The contract's digest, read without following a link and within its cap.
Result<std::string> contract_digest(const fs::path& workspace, std::string_view failure) {
    return sha256_hex(
        TRY_SAYING(failure, read_regular_file(workspace / kContractName, kContractCap)));
}

// The game files' digests as the workspace holds them, "" when one cannot
// be read (the submission check then says which).
std::string game_files_state(const fs::path& workspace) {
    // Digests are joined in the order of kSubmissionFileRules, one per line, so two states are
    // equal only when every file has the same digest at the same place.
    std::string state;
    for (const auto& rule : kSubmissionFileRules) {
        const auto bytes = read_regular_file(workspace / rule.file, kCandidateSubmissionBytes);
        if (!bytes)
            return "";
        state += sha256_hex(*bytes) + "\n";
    }
    return state;
}

// The order of the tests decides the answer. Output over budget is refused even if the process
// also succeeded, and a timeout is named before stderr is searched, so a late run that printed
// "login" is still reported as late.
Result<void> judge_codex(const CodexRunOutcome& outcome) {
    if (outcome.output_budget_exceeded) {
        return fail("Codex CLI a depasse le budget de sortie.");
    }
    if (outcome.succeeded) {
        return {};
    }
    if (outcome.timed_out) {
        return fail("Codex CLI a atteint le budget temps.");
    }
    // Only the kept end of stderr is searched: a login message followed by enough other output to
    // push it out of the tail gets the general answer below.
    std::string tail = outcome.stderr_capture.tail;
    // Only ASCII is lowered, so "Login" matches "login" while the bytes of multi-byte UTF-8
    // characters, all 0x80 or above, stay as they are whatever the locale.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) {
        return static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    });
    if (tail.find("login") != std::string::npos || tail.find("auth") != std::string::npos) {
        return fail("Codex CLI a refuse le run. Verifie sa connexion dans le terminal.");
    }
    return fail("Codex CLI n'a pas termine le pilote. Verifie le CLI puis relance.");
}

} // namespace

std::string_view codex_pilot_prompt() {
    return kPrompt;
}

namespace {

// The workspace checked out is the batch the request's documents name.
Result<void> check_checkout_batch(const RunWorkstackArenaCodexPilotRequest& request,
                                  const PilotWorkspaceCheckout& checkout) {
    // Points into the request's own JSON rather than copying it, so it is valid only as long as
    // the request is.
    const json* experiment_digest =
        find_json_pointer(request.tolvenar_result, "/experiment/integrity/digest");
    if (experiment_digest == nullptr || !experiment_digest->is_string()) {
        return fail("Empreinte de l'experience absente.");
    }
    const json* protocol_digest =
        find_json_pointer(request.tolvenar_result, "/experiment/protocol_digest");
    if (protocol_digest == nullptr || !protocol_digest->is_string()) {
        return fail("Empreinte du protocole absente.");
    }
    const json& pilot = request.reference_pilot_result;
    // Both documents must agree with the checkout: the Tolvenar result on the two digests, the
    // reference pilot on those and the batch id. One mismatch refuses the run before Codex starts.
    if (checkout.experiment_digest != experiment_digest->get_ref<const std::string&>() ||
        checkout.protocol_digest != protocol_digest->get_ref<const std::string&>() ||
        !json_text_is(pilot, "/batch_ref/batch_id", checkout.batch_id) ||
        !json_text_is(pilot, "/batch_ref/experiment_digest", checkout.experiment_digest) ||
        !json_text_is(pilot, "/batch_ref/protocol_digest", checkout.protocol_digest)) {
        return fail("Le pilote Codex ne correspond pas au batch verifie.");
    }
    return {};
}

} // namespace

Result<json> run_codex_vodavo_dizu_pilot(const RunWorkstackArenaCodexPilotRequest& request,
                                         const WorkstackArenaPilotPlan& plan,
                                         const fs::path& run_folder, const std::string& run_id,
                                         const CodexPilotEdges& edges) {
    const fs::path workspace = run_folder / "workspace";
    const fs::path evaluation = run_folder / "evaluation";
    const PilotWorkspaceCheckout checkout = TRY(edges.checkout(workspace));
    if (checkout.stack_key != "codex-solo") {
        return fail("Le workspace ne correspond pas a Codex Solo.");
    }
    TRY(check_checkout_batch(request, checkout));
    TRY(check_run_dir_fresh(evaluation, kCodexPilotRun.folder_texts));
    // Runs ahead of Codex, so a browser that cannot work ends the pilot before the agent has used
    // any of its time.
    TRY(edges.preflight(run_folder));
    // Must be taken after the checkout has written the contract and before Codex can touch it.
    // Content is compared, not timestamps, so rewriting the contract with identical bytes still
    // passes.
    const std::string contract_before =
        TRY(contract_digest(workspace, "Contrat de run Codex illisible: "));
    const std::string starter = game_files_state(workspace);

    const CodexRunOutcome outcome = TRY(edges.run_codex(
        workspace, plan.environment, plan.max_duration_seconds, std::string(kPrompt)));
    TRY(judge_codex(outcome));

    const std::string contract_after =
        TRY(contract_digest(workspace, "Contrat de run Codex final illisible: "));
    if (contract_after != contract_before) {
        return fail("Codex a modifie le contrat Tolvenar; soumission refusee.");
    }
    // The starter's own files are no submission: say that nothing was
    // written rather than which starter file misses the game's bounds.
    if (!starter.empty() && game_files_state(workspace) == starter) {
        return fail("Codex n'a rien ecrit: index.html, styles.css et game.js sont restes ceux "
                    "du starter.");
    }
    // From here on the submission is known by this digest: the gate, the browser and the receipt
    // all receive the same value.
    const SubmissionFolderCheck submission = TRY(check_tolvenar_submission_folder(workspace));
    const std::uint64_t gate_ms =
        TRY(edges.static_gate(run_folder, workspace, submission.submission_digest));
    const json evidence = TRY(edges.browser(run_folder, submission.submission_digest));

    // The pointer members refer to the request and to the local evidence without owning them, so
    // the receipt must be built before this function returns.
    WorkstackArenaRunValues run;
    run.run_id = run_id;
    run.workstack = &request.workstack;
    run.capability_routing = &request.capability_routing;
    run.reference_pilot_result = &request.reference_pilot_result;
    run.consent = &request.consent;
    run.budget = &request.budget;
    run.batch_id = checkout.batch_id;
    run.experiment_digest = checkout.experiment_digest;
    run.protocol_digest = checkout.protocol_digest;
    run.stack_key = checkout.stack_key;
    run.public_seed = checkout.public_seed;
    run.selected_backend = plan.backend;
    run.candidate_id = plan.candidate_id;
    run.candidate_label = plan.label;
    run.candidate_environment = plan.environment;
    run.candidate_version = plan.version;
    run.codex_duration_ms = outcome.duration_ms;
    run.prompt_sha256 = sha256_hex(kPrompt);
    run.stdout_sha256 = outcome.stdout_capture.sha256;
    run.stdout_bytes = outcome.stdout_capture.bytes;
    run.stderr_sha256 = outcome.stderr_capture.sha256;
    run.stderr_bytes = outcome.stderr_capture.bytes;
    run.submission_bytes = submission.total_bytes;
    run.submission_digest = submission.submission_digest;
    run.gate_duration_ms = gate_ms;
    run.browser_evidence = &evidence;
    run.agent_sandbox = outcome.sandbox;
    return build_workstack_arena_receipt(run);
}

Result<json> run_workstack_arena_pilot(const RunWorkstackArenaCodexPilotRequest& request,
                                       const WorkstackArenaServices& services) {
    // The plan stays alive in this frame because both lambdas below capture it by reference and
    // use it while the road runs.
    const WorkstackArenaPilotPlan plan = TRY(check_workstack_arena_request(request));
    // On the road only after every document check: a request that fails one
    // never blocks another.
    const RunRoad road{
        .kind = kCodexPilotRun,
        .data_dir = services.data_dir,
        .slot = *services.pilot_slot,
        .runs = *services.runs,
        .make_id =
            [&] {
                std::array<std::uint8_t, 16> nonce{};
                services.random(nonce);
                return workstack_arena_run_id(nonce, services.now_ms(), plan.candidate_id,
                                              plan.backend);
            },
    };
    const json receipt = TRY(run_on_road(road, [&](const RunPlace& place) {
        return run_codex_vodavo_dizu_pilot(request, plan, place.folder, place.id, services.edges);
    }));
    // Sealing comes first because the validator is given the sealed document; a result it rejects
    // is returned as an error, not handed out.
    json sealed = TRY(seal_workstack_arena_result(receipt));
    TRY(validate_workstack_arena_run_result(sealed));
    return sealed;
}

Result<CodexRunOutcome> run_codex_natively(const fs::path& workspace, std::string_view environment,
                                           std::uint64_t max_duration_seconds, std::string prompt,
                                           const CodexSandboxHost& host) {
    // Built before any sandbox is prepared, so an environment that is not supported fails here
    // with nothing to take down.
    ProcessCommand bare =
        TRY(build_codex_command(workspace, environment, max_duration_seconds, own_environment()));
    // The run root holds every run's folders; the data folder holds it and
    // the sealed hidden suite.
    const fs::path run_folder = workspace.parent_path();
    // For a workspace /d/runs/r1/workspace, run_folder is /d/runs/r1 and the first hidden path is
    // /d/runs. A trailing slash on the workspace would shift both by one level, since parent_path
    // would then only drop the slash.
    std::vector<fs::path> hidden = {run_folder.parent_path()};
    if (const auto data = app_data_dir()) {
        hidden.push_back(*data);
    }
    SandboxedCodex run =
        TRY(sandboxed_codex_command(std::move(bare), hidden, run_folder / "agent-sandbox", host));
    // Kept without TRY on purpose: an early return on failure would skip end_sandboxed_codex,
    // which has to follow every sandbox that was set up.
    auto outcome = wait_codex_with_budget(std::move(run.command), std::move(prompt),
                                          codex_deadline(max_duration_seconds));
    const AgentSandboxReport report = end_sandboxed_codex(run);
    // The report is attached only to an outcome that exists and came from a sandboxed run;
    // otherwise the error, or the outcome without a report, goes back unchanged.
    if (outcome && run.sandboxed) {
        outcome->sandbox = report;
    }
    return outcome;
}

} // namespace kelvanor
