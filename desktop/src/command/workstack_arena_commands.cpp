/*
 * Registers the recording of a human review and the Codex pilot run. The review is a short
 * synchronous call that takes the request and the current time. The pilot's body, run on the pool,
 * gathers the outside actions into edges (workspace checkout, browser preflight, Codex, static
 * gate, browser evaluator) and hands them to run_workstack_arena_pilot with the clock, the random
 * source, the slot and the running runs. The body itself only wires these together and calls none
 * of the edges directly.
 */
#include "command/workstack_arena_commands.hpp"

#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "run_road/run_slot.hpp"
#include "tolvenar/evaluators/tolvenar_browser.hpp"
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar/evaluators/tolvenar_static_gate.hpp"
#include "tolvenar/pilot_workspace_checkout.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"
#include "workstack_arena/codex_pilot_run.hpp"
#include "workstack_arena/workstack_review.hpp"

namespace kelvanor {

Result<void> register_workstack_arena_commands(CommandTable& table,
                                               const std::shared_ptr<WorkerSandboxLock>& sandbox,
                                               std::shared_ptr<RunningRuns> runs) {
    // The process's one pilot at a time; it is never persisted.
    auto slot = std::make_shared<RunSlot>();
    TRY(table.add(
        {"record_workstack_human_review", CommandKind::synchronous,
         [](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<RecordWorkstackHumanReviewRequest>("request"));
             return CommandBody([request = std::move(request)]() -> Result<CommandOutput> {
                 return reply(record_workstack_human_review(request, now_ms()));
             });
         }}));
    // The result of this last add is the function's own result. If it fails, the review command
    // above has already been added.
    return table.add(
        {"run_workstack_arena_codex_pilot", CommandKind::decode_on_main_run_on_pool,
         [slot, sandbox, runs](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<RunWorkstackArenaCodexPilotRequest>("request"));
             // The shared pointers are copied into the body because it runs after the decoding
             // step has returned. The services below take raw pointers from `slot` and `runs`,
             // which stay valid only because this closure keeps its shares.
             return CommandBody([slot, sandbox, runs, request = std::move(request),
                                 dir = args.app().data_dir]() -> Result<CommandOutput> {
                 const WorkerSandboxSetup setup{dir, builtin_starter_set(),
                                                validate_tolvenar_compile_result,
                                                [] { return now_ms(); }};
                 CodexPilotEdges edges;
                 // This edge captures `sandbox` and `setup` by reference, and `setup` is a local
                 // of this body. The edges must therefore not be kept or called after the body
                 // returns.
                 edges.checkout = [&](const std::filesystem::path& workspace) {
                     return checkout_pilot_workspace(*sandbox, setup, workspace, "codex-solo");
                 };
                 edges.preflight = [](const std::filesystem::path& run) -> Result<void> {
                     // The preflight's value is dropped and only its failure is passed on, since
                     // the edge answers with a plain success or error.
                     TRY(run_tolvenar_browser_preflight(run));
                     return {};
                 };
                 edges.run_codex = [](const std::filesystem::path& workspace,
                                      std::string_view environment, std::uint64_t seconds,
                                      std::string prompt) {
                     return run_codex_natively(workspace, environment, seconds, std::move(prompt));
                 };
                 edges.static_gate = [](const std::filesystem::path& run,
                                        const std::filesystem::path& workspace,
                                        std::string_view digest) {
                     return run_tolvenar_static_gate(
                         run, workspace, digest, "evaluateur statique Workstack Arena",
                         "L'evaluateur statique a refuse la soumission Codex.");
                 };
                 edges.browser = [](const std::filesystem::path& run, std::string_view digest) {
                     return told(kVisibleEvaluatorName,
                                 run_tolvenar_visible_browser_evaluator(run, digest));
                 };
                 // The edges are moved into the services, so the local `edges` must not be used
                 // after this point.
                 const WorkstackArenaServices services{
                     dir,
                     slot.get(),
                     runs.get(),
                     std::move(edges),
                     [] { return now_ms(); },
                     [](std::span<std::uint8_t> bytes) { fill_random(bytes); }};
                 // Ordinary refusals come back as a result through reply. Only a thrown exception
                 // lands in the catch, where its detail is dropped and the page gets one fixed
                 // text.
                 try {
                     return reply(run_workstack_arena_pilot(request, services));
                 } catch (...) {
                     // The slot and the run folder are released by then.
                     return fail("Pilote Workstack Arena interrompu.");
                 }
             });
         }});
}

} // namespace kelvanor
