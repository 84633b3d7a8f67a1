/*
 * Carries one Ollama candidate from a request to a sealed result document. The command checks the
 * request on its own, then enters the run road, where the pipeline checks out a workspace, asks
 * the model for files and hands them to the static gate, the visible evaluator and the hidden
 * holdout. Outside steps are reached through injected edges, so the same pipeline can run with the
 * real ones or with wrapped ones. A failing step ends the run through TRY, so the order of the
 * calls decides which refusal comes back. One submission digest ties the three judges and the
 * result to the same files.
 */
#include "tolvenar/tolvenar_candidate.hpp"

#include "core/canonical_json.hpp"
#include "core/clock.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "run_road/run_id.hpp"
#include "tolvenar/evaluators/tolvenar_browser.hpp"
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"
#include "tolvenar/evaluators/tolvenar_holdout.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar/evaluators/tolvenar_static_gate.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/tolvenar_candidate_prompt.hpp"
#include "tolvenar/tolvenar_candidate_result.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"

#include <array>

namespace kelvanor {

namespace {

namespace fs = std::filesystem;

// The one stack this road serves: it is requested at checkout and compared again on the checkout
// that comes back.
constexpr std::string_view kOllamaStackKey = "ollama-local";
constexpr std::string_view kHostEnvironment = "linux";
constexpr std::size_t kRunNonceBytes = 16;

// The checkout, the compiled experiment and the reference pilot must name
// one batch and one protocol, byte for byte.
Result<void> require_same_batch(const PilotWorkspaceCheckout& checkout, const json& compile_result,
                                const json& pilot) {
    if (checkout.stack_key != kOllamaStackKey)
        return fail("Le workspace ne correspond pas a la stack Ollama.");
    const std::string* experiment = find_json_text(compile_result, "/experiment/integrity/digest");
    if (experiment == nullptr)
        return fail("Empreinte de l'experience absente.");
    const std::string* protocol = find_json_text(compile_result, "/experiment/protocol_digest");
    if (protocol == nullptr)
        return fail("Empreinte du protocole absente.");
    // The batch id is compared with the pilot alone. The two digests are compared with both the
    // compiled experiment and the pilot, so all three sources agree on them when this holds.
    const bool same =
        checkout.experiment_digest == *experiment && checkout.protocol_digest == *protocol &&
        json_text_is(pilot, "/batch_ref/batch_id", checkout.batch_id) &&
        json_text_is(pilot, "/batch_ref/experiment_digest", checkout.experiment_digest) &&
        json_text_is(pilot, "/batch_ref/protocol_digest", checkout.protocol_digest);
    if (!same)
        return fail("Le candidat ne correspond pas au batch pilote verifie.");
    return {};
}

} // namespace

// The number in each read is the field's place when the request arrives as an array, so changing a
// number changes the request format. The five nested documents are kept as raw json; the command
// checks them later.
Result<RunTolvenarOllamaCandidateRequest>
RunTolvenarOllamaCandidateRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "RunTolvenarOllamaCandidateRequest", 6));
    RunTolvenarOllamaCandidateRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.tolvenar_result = TRY(reader.required<json>(1, "tolvenar_result"));
    request.reference_pilot_result = TRY(reader.required<json>(2, "reference_pilot_result"));
    request.isolation_result = TRY(reader.required<json>(3, "isolation_result"));
    request.consent = TRY(reader.required<json>(4, "consent"));
    request.budget = TRY(reader.required<json>(5, "budget"));
    return request;
}

// The lambdas hold the sandbox lock and the vault by reference, so both must outlive the returned
// edges. The data folder is captured by value and may go away after the call.
CandidateRunEdges candidate_run_edges(WorkerSandboxLock& sandbox, HiddenSuiteVault& vault,
                                      const fs::path& data_dir) {
    CandidatePipelineEdges pipeline;
    pipeline.checkout = [&sandbox, data_dir](const fs::path& workspace) {
        const WorkerSandboxSetup setup{data_dir, builtin_starter_set(),
                                       validate_tolvenar_compile_result, [] { return now_ms(); }};
        return checkout_pilot_workspace(sandbox, setup, workspace, kOllamaStackKey);
    };
    pipeline.browser_preflight = [](const fs::path& run_folder) -> Result<void> {
        // Only success or refusal matters to the pipeline, so the canary's measurements are
        // dropped.
        TRY(run_tolvenar_browser_preflight(run_folder));
        return {};
    };
    pipeline.generate = [](const CandidateStackBinding& binding, const std::string& prompt,
                           std::chrono::seconds limit) {
        return run_candidate_generation(binding, prompt, limit);
    };
    pipeline.static_gate = run_candidate_static_gate;
    // The candidate's refusal names the failed check in the table's words,
    // built from who failed; the evaluators' own lines never reach the user.
    pipeline.visible_evaluator = [](const fs::path& run_folder, std::string_view digest) {
        return told(kVisibleEvaluatorName,
                    run_tolvenar_visible_browser_evaluator(run_folder, digest));
    };
    pipeline.load_suite = [&vault, data_dir] { return load_hidden_suite_for_run(vault, data_dir); };
    pipeline.holdout = [](const fs::path& run_folder, std::string_view digest,
                          const HiddenSuiteRunInputs& suite) -> Result<json> {
        // The proof reaches the pipeline's json type through its text form; should the parse fail,
        // that is one more failed step.
        const auto proof = TRY(
            told(kHoldoutEvaluatorName, run_hidden_holdout_evaluator(run_folder, digest, suite)));
        return parse_json_strict(proof.dump());
    };
    return {std::move(pipeline), remove_run_folder_in,
            [](std::span<std::uint8_t> out) { fill_random(out); }, [] { return now_ms(); }};
}

Result<json> run_ollama_candidate_pipeline(const CandidateRunInputs& in,
                                           const CandidatePipelineEdges& edges) {
    const PilotWorkspaceCheckout checkout = TRY(edges.checkout(in.workspace));
    // Comparing batches this early means that a mismatch costs neither a browser start nor a model
    // call.
    TRY(require_same_batch(checkout, in.compile_result, in.reference_pilot_result));
    TRY(check_candidate_run_dir_fresh(in.evaluation));
    // The canary leaves its DOM in the evaluation folder, so that folder must pass its check
    // first. The canary also comes before the generation, so a broken browser is found before the
    // model is asked.
    TRY(edges.browser_preflight(in.run_folder));

    const std::string prompt = build_candidate_prompt(checkout.public_seed);
    CandidateGeneration generation = TRY(edges.generate(in.binding, prompt, in.generation_limit));
    const CandidateFiles files = TRY(parse_candidate_submission(generation.content));
    TRY(write_candidate_files(in.workspace, files));
    // The digest is taken from the folder after the files are written, so it names what lies on
    // disk and not what the model's answer claimed.
    const SubmissionFolderCheck submission = TRY(check_tolvenar_submission_folder(in.workspace));
    // This reference points into submission, which lives until the function returns.
    const std::string& digest = submission.submission_digest;

    const std::uint64_t gate_ms = TRY(edges.static_gate(in.run_folder, in.workspace, digest));
    json browser = TRY(edges.visible_evaluator(in.run_folder, digest));
    // The suite is loaded only after the visible evaluator has accepted the submission. An erased
    // suite stops the run here, and one that no longer matches the compiled reference stops it on
    // the next line, before the holdout starts.
    const HiddenSuiteRunInputs suite = TRY(require_suite_for_run(TRY(edges.load_suite())));
    TRY(check_hidden_suite_unchanged(in.compile_result, suite));
    json holdout = TRY(edges.holdout(in.run_folder, digest, suite));
    std::string pilot_digest = TRY(require_reference_pilot_digest(in.reference_pilot_result));

    CandidateResultParts parts;
    parts.run_id = in.run_id;
    parts.host_environment = std::string(kHostEnvironment);
    parts.selected_backend = in.selected_backend;
    parts.batch_id = checkout.batch_id;
    parts.experiment_digest = checkout.experiment_digest;
    parts.protocol_digest = checkout.protocol_digest;
    parts.stack_key = checkout.stack_key;
    parts.public_seed = checkout.public_seed;
    // A missing pilot id becomes a JSON null and does not end the run, unlike the pilot's digest,
    // which is required above.
    const json* pilot_id = find_json_pointer(in.reference_pilot_result, "/pilot_id");
    parts.pilot_id = pilot_id != nullptr ? *pilot_id : json(nullptr);
    parts.pilot_integrity_digest = std::move(pilot_digest);
    parts.suite_id = suite.suite_id;
    parts.suite_digest = suite.suite_digest;
    parts.receipt_digest = suite.receipt_digest;
    // Only the number of hidden seeds is handed on here, not the seeds.
    parts.hidden_seeds_total = suite.hidden_seeds.size();
    parts.private_checks_total = suite.private_checks_total;
    parts.binding = in.binding;
    parts.consent = in.consent;
    parts.budget = in.budget;
    parts.prompt_sha256 = sha256_hex(prompt);
    parts.generation = std::move(generation);
    parts.submission_digest = digest;
    parts.submission_bytes = submission.total_bytes;
    parts.static_gate_duration_ms = gate_ms;
    parts.browser_evidence = std::move(browser);
    parts.holdout_proof = std::move(holdout);
    return assemble_candidate_result(parts);
}

// The id depends on these four arguments alone, so two runs of one candidate on one backend are
// told apart by their nonce and start time.
std::string candidate_run_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                             std::string_view candidate_id, std::string_view backend) {
    return nonce_run_id(kCandidateRun.id_prefix, nonce, started_at_ms,
                        {{"candidate_id", candidate_id}, {"backend", backend}});
}

Result<json> run_tolvenar_ollama_candidate(const RunTolvenarOllamaCandidateRequest& request,
                                           const fs::path& data_dir, RunSlot& run_slot,
                                           RunningRuns& runs, const CandidateRunEdges& edges) {
    // Steps that read only the request: a refusal here costs no file, no
    // process and no model call.
    if (request.schema != kCandidateRequestSchema)
        return fail("Contrat du candidat Ollama invalide.");
    TRY(validate_candidate_consent(request.consent));
    const std::chrono::seconds limit = TRY(validate_candidate_budget(request.budget));
    const CandidateStackBinding binding = TRY(bind_candidate_stack(request.tolvenar_result));
    // This looks only at the reference inside the request; the pipeline compares it with the
    // loaded suite later, once the vault has been read.
    TRY(check_hidden_suite_reference(request.tolvenar_result));
    TRY(validate_tolvenar_reference_pilot_result(request.reference_pilot_result));
    // The backend is taken from the isolation result and must equal the pilot's. The same text
    // then enters both the run id and the result document.
    const std::string backend = TRY(require_linux_bwrap_native_backend(request.isolation_result));
    if (!json_text_is(request.reference_pilot_result, "/selected_backend", backend))
        return fail("Le pilote de reference et le candidat utilisent des backends differents.");

    // The id maker captures locals of this call by reference, so the road must not be kept beyond
    // it.
    const RunRoad road{
        .kind = kCandidateRun,
        .data_dir = data_dir,
        .slot = run_slot,
        .runs = runs,
        .make_id =
            [&] {
                // Nonce and clock are read when the road asks for an id, not when the request is
                // checked.
                std::array<std::uint8_t, kRunNonceBytes> nonce{};
                edges.fill_random(nonce);
                return candidate_run_id(nonce, edges.now_ms(), binding.candidate_id, backend);
            },
        .remove = edges.remove_run_folder,
    };
    // The document leaves the road as a value because the run folder lasts only as long as the
    // run; sealing and checking then work in memory.
    json document = TRY(run_on_road(road, [&](const RunPlace& place) {
        const CandidateRunInputs inputs{place.folder / "workspace",
                                        request.tolvenar_result,
                                        request.reference_pilot_result,
                                        request.consent,
                                        request.budget,
                                        place.folder / "evaluation",
                                        place.folder,
                                        binding,
                                        limit,
                                        place.id,
                                        backend};
        return run_ollama_candidate_pipeline(inputs, edges.pipeline);
    }));
    // The seal comes before the check so that the check sees the document with its integrity
    // block. A document it refuses is not returned.
    TRY(seal_candidate_result(document));
    TRY(validate_tolvenar_ollama_candidate_result(document));
    return document;
}

// Copies the members listed in kCandidateResultMembers, in that list's order, and leaves out any
// others. The lookup throws when a listed member is missing, so pass a document that the command
// has already accepted.
ordered_json candidate_result_answer(const json& sealed) {
    ordered_json answer = ordered_json::object();
    for (const std::string_view name : kCandidateResultMembers) {
        const std::string key(name);
        answer[key] = sealed.at(key);
    }
    return answer;
}

} // namespace kelvanor
