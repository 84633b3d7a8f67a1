/*
 * Adds the stack arena's commands and the compass to the command table. Each handler works in two
 * steps: the outer lambda decodes `request` and returns a body, and the body does the work later
 * and passes its result through reply. A request that does not decode therefore never reaches the
 * code that opens dialogs or runs evaluators. The bodies own their decoded request and copy what
 * they need of the app handle, because `args` belongs to the decoding step. The plan compile and
 * the artifact evaluation share one vault, so both look at the same sealed suite.
 */
#include "command/tolvenar_stack_commands.hpp"

#include "core/clock.hpp"
#include "tolvenar/hidden_suite_vault.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_artifact_command.hpp"
#include "tolvenar_stack_arena/stack_plan_compile.hpp"
#include "tolvenar_stack_arena/stack_scoreboard.hpp"
#include "tolvenar_stack_arena/stack_starter_export.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review.hpp"
#include "tolvenar_stack_compass/stack_compass.hpp"

namespace kelvanor {

// Both `vault` and `runs` must be non-null, since the bodies dereference them without a check. TRY
// returns at the first add that fails, and nothing here takes back the commands already added.
Result<void> register_tolvenar_stack_commands(CommandTable& table,
                                              std::shared_ptr<HiddenSuiteVault> vault,
                                              std::shared_ptr<RunningRuns> runs) {
    TRY(table.add({"compile_tolvenar_stack_plan", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       auto request =
                           TRY(args.required<CompileTolvenarStackPlanRequest>("request"));
                       // The vault is captured as a shared_ptr, so it outlives the registering
                       // call for as long as the table or a pending body holds it. Only the data
                       // directory is taken from the app, as this compile shows no dialog.
                       return CommandBody([vault, request = std::move(request),
                                           dir = args.app().data_dir]() -> Result<CommandOutput> {
                           // An unreadable suite is the answer before the request is
                           // looked at; no suite at all is no error.
                           const auto receipt = TRY(current_hidden_suite_receipt(*vault, dir));
                           // The clock is passed as a function and not as a time, so the core
                           // reads it itself and a test can put a fixed time in its place.
                           return reply(compile_stack_plan_core(
                               request, receipt, builtin_arena_task_sources(), &now_ms));
                       });
                   }}));
    // A pure fold of the attempts the page sends: nothing is read or kept.
    TRY(table.add(
        {"compile_tolvenar_stack_scoreboard", CommandKind::synchronous,
         [](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<CompileTolvenarStackScoreboardRequest>("request"));
             return CommandBody([request = std::move(request)]() -> Result<CommandOutput> {
                 return reply(
                     compile_tolvenar_stack_scoreboard(request.schema, request.runs, &now_ms));
             });
         }}));
    // Asynchronous: the picker waits on the user, off the main thread.
    TRY(table.add({"export_tolvenar_stack_starter", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request =
                           TRY(args.required<ExportTolvenarStackStarterRequest>("request"));
                       // The whole app handle is copied, not just its data directory, because the
                       // export has to open the folder picker from a pool thread.
                       return CommandBody([request = std::move(request),
                                           app = args.app()]() -> Result<CommandOutput> {
                           return reply(export_tolvenar_stack_starter(
                               request, app, builtin_arena_task_sources(), KitEdges{&now_ms}));
                       });
                   }}));
    // Asynchronous: two dialogs and up to 140 s of evaluator processes, on
    // the blocking pool. One slot for the process: one import at a time.
    auto slot = std::make_shared<RunSlot>();
    // The slot is made once, outside the handler, and each call captures the same one. Made inside
    // the lambda, every import would get a slot of its own and two could run together.
    TRY(table.add(
        {"evaluate_tolvenar_stack_artifact", CommandKind::decode_and_run_on_pool,
         [vault, slot, runs](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<EvaluateTolvenarStackArtifactRequest>("request"));
             return CommandBody([vault, slot, runs, request = std::move(request),
                                 app = args.app()]() -> Result<CommandOutput> {
                 // The vault, the slot and the runs go in as plain references. They stay valid
                 // during the call because this closure holds a share of each.
                 return reply(evaluate_tolvenar_stack_artifact(
                     request, app, *vault, *slot, *runs,
                     real_stack_evaluators(*vault, app.data_dir), real_stack_core_edges()));
             });
         }}));
    // Asynchronous: the confirmation waits on the user, off the main thread.
    TRY(table.add({"record_tolvenar_stack_finish_review", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request =
                           TRY(args.required<RecordTolvenarFinishReviewRequest>("request"));
                       return CommandBody([request = std::move(request),
                                           app = args.app()]() -> Result<CommandOutput> {
                           return reply(record_tolvenar_stack_finish_review(request, app, &now_ms));
                       });
                   }}));
    // The compass needs only the request and the clock, so the body captures no app handle and no
    // vault and can stay synchronous.
    TRY(table.add(
        {"compile_tolvenar_stack_compass", CommandKind::synchronous,
         [](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<CompileTolvenarStackCompassRequest>("request"));
             return CommandBody([request = std::move(request)]() -> Result<CommandOutput> {
                 return reply(compile_tolvenar_stack_compass(request, &now_ms));
             });
         }}));
    return {};
}

} // namespace kelvanor
