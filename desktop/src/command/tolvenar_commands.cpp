/*
 * Registers the page's commands for the hidden suite, the two probes, the experiment compiler, the
 * worker sandbox and the runs of pilots and candidates. A handler decodes its request, then
 * returns a body that does the work and turns the result into a reply. State that must outlive one
 * call sits in shared objects captured by the handlers: the vault links sealing, compiling and the
 * candidate, and the sandbox lock links the sandbox commands with the checkouts. The probes, the
 * reference pilot and the candidate also own a run slot each.
 */
#include "command/tolvenar_commands.hpp"

#include "command/tolvenar_stack_commands.hpp"
#include "command/workstack_arena_commands.hpp"
#include "core/clock.hpp"
#include "core/declared_json.hpp"
#include "run_road/run_slot.hpp"
#include "tolvenar/hidden_suite_vault.hpp"
#include "tolvenar/isolation_probe.hpp"
#include "tolvenar/pilot_workspace_checkout.hpp"
#include "tolvenar/tolvenar_candidate.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "tolvenar/tolvenar_runner.hpp"
#include "tolvenar/tolvenar_runtime_probe.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"
#include "tolvenar/worker_sandbox_store.hpp"

#include <memory>

namespace kelvanor {

namespace {

// The three rows capture the same vault, so sealing, reading the status and clearing go through
// one lock. The data directory is copied into each body, because `args` is a reference that
// belongs to the decoding step and must not be kept.
Result<void> register_hidden_suite_commands(CommandTable& table,
                                            const std::shared_ptr<HiddenSuiteVault>& vault) {
    TRY(table.add({"seal_tolvenar_hidden_suite", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<SealHiddenSuiteRequest>("request"));
                       return CommandBody([vault, request = std::move(request),
                                           dir = args.app().data_dir]() -> Result<CommandOutput> {
                           return reply(seal_hidden_suite(*vault, dir, request,
                                                          real_hidden_suite_vault_edges()));
                       });
                   }}));
    TRY(table.add({"get_tolvenar_hidden_suite_status", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [vault, dir = args.app().data_dir]() -> Result<CommandOutput> {
                               return reply(hidden_suite_vault_status(*vault, dir));
                           });
                   }}));
    TRY(table.add({"clear_tolvenar_hidden_suite", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [vault, dir = args.app().data_dir]() -> Result<CommandOutput> {
                               return reply(clear_hidden_suite(*vault, dir));
                           });
                   }}));
    return {};
}

// Blocking: the canary may take its whole 12 s, off the main thread. A fault
// inside the probe ends this call with its text; the slot's hold gives it back.
Result<void> register_isolation_probe_command(CommandTable& table,
                                              const std::shared_ptr<RunningRuns>& runs) {
    // Made once at registration and captured by the handler, so successive calls meet the same
    // slot. A slot made inside the handler would be new for each call and could not turn away a
    // second probe.
    auto slot = std::make_shared<RunSlot>();
    return table.add(
        {"probe_tolvenar_isolation", CommandKind::decode_on_main_run_on_pool,
         [slot, runs](const CommandArgs& args) -> Result<CommandBody> {
             // A request that does not decode is refused here, before a body exists, so the slot
             // is not tried at all.
             auto request = TRY(args.required<ProbeTolvenarIsolationRequest>("request"));
             return CommandBody([slot, runs, request = std::move(request),
                                 dir = args.app().data_dir]() -> Result<CommandOutput> {
                 try {
                     return reply(probe_tolvenar_isolation(request, dir, *slot, *runs, {}));
                 } catch (const std::exception& e) {
                     // Only thrown exceptions get this prefix. A failure that the probe returns as
                     // a Result goes to the page with its own text.
                     return fail(std::string("Préflight d'isolation interrompu: ") + e.what());
                 }
             });
         }});
}

Result<void> register_runtime_probe_command(CommandTable& table,
                                            const std::shared_ptr<RunningRuns>& runs) {
    // Separate from the isolation probe's slot, so a running isolation probe does not occupy this
    // one.
    auto slot = std::make_shared<RunSlot>();
    return table.add(
        {"probe_tolvenar_runtime", CommandKind::decode_and_run_on_pool,
         [slot, runs](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<ProbeTolvenarRuntimeRequest>("request"));
             return CommandBody([slot, runs, request = std::move(request),
                                 dir = args.app().data_dir]() -> Result<CommandOutput> {
                 // A fault inside the probe ends this call, never the feature: the
                 // slot's hold gives it back and the page gets the failure as text.
                 try {
                     // TRY leaves the body with the probe's own error unchanged; the catch below
                     // rewords thrown faults only.
                     auto record = TRY(run_tolvenar_runtime_probe(request, dir, *slot, *runs, {}));
                     return reply(record);
                 } catch (const std::exception& e) {
                     return fail(std::string("Préflight Chromium interrompu: ") + e.what());
                 }
             });
         }});
}

Result<void> register_experiment_commands(CommandTable& table,
                                          const std::shared_ptr<HiddenSuiteVault>& vault) {
    TRY(table.add({"compile_tolvenar_experiment", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<CompileTolvenarRequest>("request"));
                       return CommandBody([vault, request = std::move(request),
                                           dir = args.app().data_dir]() -> Result<CommandOutput> {
                           // The vault's lock is held for the receipt's read only.
                           const auto receipt = TRY(current_hidden_suite_receipt(*vault, dir));
                           // The compile works from the receipt read just above, after the vault
                           // has been let go. A vault with no sealed suite does not stop it: the
                           // compile still succeeds. The clock is passed as a function, so the
                           // compiler takes the time through its parameter.
                           return reply(compile_tolvenar_experiment(request, receipt,
                                                                    [] { return now_ms(); }));
                       });
                   }}));
    return {};
}

// Blocking: each of the two scripts may take 12 s. The slot is tried, never
// waited for, and given back on every way out; a fault in the run becomes
// the call's failure.
Result<void> register_reference_pilot_command(CommandTable& table,
                                              const std::shared_ptr<WorkerSandboxLock>& sandbox,
                                              const std::shared_ptr<RunningRuns>& runs) {
    // Belongs to the reference pilot alone. The candidate command has its own slot, so these two
    // do not shut each other out through their slots.
    auto slot = std::make_shared<RunSlot>();
    return table.add(
        {"run_tolvenar_reference_pilot", CommandKind::decode_on_main_run_on_pool,
         [slot, sandbox, runs](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<RunTolvenarReferencePilotRequest>("request"));
             return CommandBody([slot, sandbox, runs, request = std::move(request),
                                 dir = args.app().data_dir]() -> Result<CommandOutput> {
                 // Built inside the body, so it belongs to this call and lives until the run below
                 // has returned. Unlike the setup of the sandbox commands, it passes a clock as
                 // its last member.
                 const WorkerSandboxSetup setup{dir, builtin_starter_set(),
                                                validate_tolvenar_compile_result,
                                                [] { return now_ms(); }};
                 // The callback holds `sandbox` and `setup` by reference. That is sound only
                 // because `edges` is used within this body: a run that kept the callback after
                 // returning would be left with dangling references.
                 const auto edges = reference_pilot_edges(
                     [&](const std::filesystem::path& workspace) -> Result<ReferencePilotBatch> {
                         // The pilot supplies the workspace path and the checkout works on it
                         // under the shared sandbox lock. A failed checkout returns its error
                         // through the callback to the pilot.
                         auto checkout = TRY(
                             checkout_pilot_workspace(*sandbox, setup, workspace, std::nullopt));
                         // Only the batch's identity goes back to the pilot: its id, the two
                         // digests and the public seed. These are the values by which a pilot's
                         // document names the batch it ran on.
                         return ReferencePilotBatch{checkout.batch_id, checkout.experiment_digest,
                                                    checkout.protocol_digest, checkout.public_seed};
                     });
                 // A failed run leaves here with its own error, so the answer below is built from
                 // a sealed document only.
                 const json sealed =
                     TRY(run_tolvenar_reference_pilot(request, dir, *slot, *runs, edges));
                 return reply(reference_pilot_answer(sealed));
             });
         }});
}

// Asynchronous for the page; the dispatcher runs the body on the blocking
// pool, where the model exchange and four sandboxed processes may take
// minutes. The run slot is tried, never waited for, and given back on every
// way out, a throw included.
Result<void> register_candidate_command(CommandTable& table,
                                        const std::shared_ptr<WorkerSandboxLock>& sandbox,
                                        const std::shared_ptr<HiddenSuiteVault>& vault,
                                        const std::shared_ptr<RunningRuns>& runs) {
    // Captured by the handler and copied into each body, so the slot stays alive for a run on the
    // pool and is the same one for the next call.
    auto run_slot = std::make_shared<RunSlot>();
    return table.add(
        {"run_tolvenar_ollama_candidate", CommandKind::decode_and_run_on_pool,
         [run_slot, sandbox, vault, runs](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<RunTolvenarOllamaCandidateRequest>("request"));
             return CommandBody([run_slot, sandbox, vault, runs, request = std::move(request),
                                 dir = args.app().data_dir]() -> Result<CommandOutput> {
                 // The edges are made from the objects behind `sandbox` and `vault`, not from the
                 // shared pointers. The body's own captures keep both alive for as long as the run
                 // may use them.
                 const auto edges = candidate_run_edges(*sandbox, *vault, dir);
                 const json sealed =
                     TRY(run_tolvenar_ollama_candidate(request, dir, *run_slot, *runs, edges));
                 return reply(candidate_result_answer(sealed));
             });
         }});
}

// The worker sandbox's three synchronous rows; a batch holds at most 12
// small workspaces.
Result<void> register_worker_sandbox_commands(CommandTable& table,
                                              const std::shared_ptr<WorkerSandboxLock>& lock) {
    // Called while the handler still has `args`, so each body owns a finished setup and keeps no
    // reference to the arguments. The lambda captures nothing, which lets each row hold its own
    // copy. The last member stays at its default here.
    const auto setup_for = [](const CommandArgs& args) {
        return WorkerSandboxSetup{
            args.app().data_dir, builtin_starter_set(), validate_tolvenar_compile_result, {}};
    };
    TRY(table.add(
        {"prepare_tolvenar_worker_sandbox", CommandKind::synchronous,
         [lock, setup_for](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<PrepareTolvenarWorkerSandboxRequest>("request"));
             return CommandBody([lock, setup = setup_for(args),
                                 request = std::move(request)]() -> Result<CommandOutput> {
                 // When a batch already exists, the call is refused unless the request consents to
                 // its replacement. With consent the new batch gets a new id and the old folder is
                 // removed.
                 return reply(prepare_tolvenar_worker_sandbox(request, *lock, setup));
             });
         }}));
    TRY(table.add({"get_tolvenar_worker_sandbox_status", CommandKind::synchronous,
                   [lock, setup_for](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [lock, setup = setup_for(args)]() -> Result<CommandOutput> {
                               // Having no batch is not an error: the answer then says that none
                               // exists.
                               return reply(get_tolvenar_worker_sandbox_status(*lock, setup));
                           });
                   }}));
    return table.add({"clear_tolvenar_worker_sandbox", CommandKind::synchronous,
                      [lock, setup_for](const CommandArgs& args) -> Result<CommandBody> {
                          return CommandBody(
                              [lock, setup = setup_for(args)]() -> Result<CommandOutput> {
                                  // Clearing with no batch present succeeds too, and clearing a
                                  // real one removes the sandbox root folder itself.
                                  return reply(clear_tolvenar_worker_sandbox(*lock, setup));
                              });
                      }});
}

} // namespace

// Makes the shared objects and hands them to each group of commands. The first group that fails
// ends the registration with its error, and the groups after it are not added.
Result<void> register_tolvenar_commands(CommandTable& table, std::shared_ptr<RunningRuns> runs) {
    // The same vault must reach the commands that seal and those that read the seal. A second
    // vault would mean a second lock over the same data directory, and the two would not exclude
    // each other.
    auto vault = std::make_shared<HiddenSuiteVault>();
    TRY(register_hidden_suite_commands(table, vault));
    TRY(register_isolation_probe_command(table, runs));
    TRY(register_experiment_commands(table, vault));
    TRY(register_runtime_probe_command(table, runs));
    // Needs the vault and `runs` but not the sandbox lock, so it can be registered before that
    // lock exists.
    TRY(register_tolvenar_stack_commands(table, vault, runs));
    // One lock for the worker sandbox's files, shared by its commands and by
    // every pilot's checkout.
    auto sandbox = std::make_shared<WorkerSandboxLock>();
    // A clear can arrive while a pilot's checkout is still working on the pool. Both must be given
    // this one object, since separate locks would not keep the clear away from the files being
    // checked out.
    TRY(register_worker_sandbox_commands(table, sandbox));
    TRY(register_reference_pilot_command(table, sandbox, runs));
    TRY(register_workstack_arena_commands(table, sandbox, runs));
    // Takes all three shared objects: a candidate run uses the sandbox's files and the sealed
    // suite, and is entered in `runs` like the other runs.
    TRY(register_candidate_command(table, sandbox, vault, runs));
    return {};
}

} // namespace kelvanor
