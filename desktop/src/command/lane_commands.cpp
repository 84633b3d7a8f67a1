/*
 * Connects the page's commands to the local action lane: starting and stopping it, reading its
 * status and requests, and deciding on or executing one request. Each handler decodes its
 * arguments and returns a body that works on the one lane taken from the composition. Rejection
 * and execution also use the ledger's environment. An execution gets a set of services, built for
 * that run, through which the lane reaches Ollama and the report export.
 */
#include "command/lane_commands.hpp"

#include "lane/lane_decisions.hpp"
#include "lane/lane_execution.hpp"
#include "lane/lane_export.hpp"
#include "lane/lane_start.hpp"
#include "ollama/active_installs.hpp"
#include "ollama/benchmark_runner.hpp"
#include "ollama/ollama_cli.hpp"

namespace kelvanor {
namespace {

// The real services behind an executed action. The pull goes through the
// application's own install registry, so the page's cancel stops it like
// any other pull.
LocalActionServices lane_action_services(const AppHandle& app,
                                         std::shared_ptr<ActiveInstalls> installs,
                                         const LaneCommandSettings& settings) {
    // The lambdas hold copies of what they need, so the services don't depend on the lifetime of
    // this function's arguments.
    LocalActionServices services;
    // The probes are called for each preflight and not when the services are built, so the check
    // sees the machine as it is at that moment.
    services.preflight = [probes = settings.preflight_probes](const std::string& model,
                                                              const std::string& runtime) {
        return install_preflight_value(probes(), model, runtime);
    };
    // Sharing ownership keeps the install registry alive for as long as a pull may use it. It must
    // not be null, since it is dereferenced below.
    services.install = [app, installs,
                        timing = settings.pull_timing](const InstallModelRequest& request) {
        return install_ollama_model(app, *installs, request, timing);
    };
    // `env()` is called again for each question, and likewise for each benchmark, so no
    // environment from an earlier action is reused.
    services.installed = [env = settings.chat_env](const std::string& model,
                                                   const std::string& runtime) {
        return model_installed_in_runtime(env().probe, model, runtime);
    };
    services.benchmark = [env = settings.chat_env](const BenchmarkRequest& request) {
        return run_ollama_benchmark(env(), request);
    };
    // The hash travels with the frozen content, so the export can compare what it writes with what
    // was frozen.
    services.export_report = [app](const FrozenActionExport& report) {
        return export_frozen_report(app, report.filename, report.destination, report.content,
                                    report.content_sha256);
    };
    return services;
}

} // namespace

// A failing `add` ends the registration at once with its error; the commands added before it stay
// in the table.
Result<void> register_lane_commands(CommandTable& table, const Composition& composition,
                                    LaneCommandSettings settings) {
    // Taken out as separate handles because the handlers stay in the table after this call, while
    // `composition` is only a reference.
    auto lane = composition.lane;
    auto ledger = composition.ledger;
    auto installs = composition.installs;
    // The consent dialog blocks, so the start runs off the main thread; the
    // three others only take the lane lock and never wait on a dialog.
    TRY(table.add({"start_local_action_lane", CommandKind::decode_and_run_on_pool,
                   [lane](const CommandArgs& args) -> Result<CommandBody> {
                       // A request that can't be decoded returns its error here, and no body is
                       // created, so no dialog opens.
                       auto request = TRY(args.required<StartLocalActionLaneRequest>("request"));
                       return CommandBody([app = args.app(), lane, request = std::move(request)] {
                           // The start receives the shared handle itself, so it can hold on to the
                           // lane beyond this call; the decisions below get only a reference.
                           return reply(start_local_action_lane(app, lane, request));
                       });
                   }}));
    TRY(table.add({"get_local_action_lane_status", CommandKind::synchronous,
                   [lane](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([lane] { return reply(lane->status()); });
                   }}));
    TRY(table.add({"list_local_action_requests", CommandKind::synchronous,
                   [lane](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([lane] { return reply(lane->list_requests()); });
                   }}));
    TRY(table.add({"stop_local_action_lane", CommandKind::synchronous,
                   [lane](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([lane]() -> Result<CommandOutput> {
                           // If stopping fails, its error is the answer. Otherwise the page gets
                           // the status read after the stop, and needs no second call to see the
                           // new state.
                           TRY(lane->stop());
                           return reply(lane->status());
                       });
                   }}));
    // The three decisions wait on a native dialog, and the execution on its
    // action: all run off the main thread.
    TRY(table.add({"request_native_local_action_approval", CommandKind::decode_and_run_on_pool,
                   [lane](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ApproveLocalActionRequest>("request"));
                       // The body runs later on another thread, so it owns the request and the
                       // handles instead of pointing into `args`.
                       return CommandBody([app = args.app(), lane, request = std::move(request)] {
                           return reply(request_native_local_action_approval(app, *lane, request));
                       });
                   }}));
    TRY(table.add({"request_native_local_action_rejection", CommandKind::decode_and_run_on_pool,
                   [lane, ledger](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<RejectLocalActionRequest>("request"));
                       return CommandBody([app = args.app(), lane, ledger,
                                           request =
                                               std::move(request)]() -> Result<CommandOutput> {
                           return reply(request_native_local_action_rejection(app, *lane, request,
                                                                              ledger->env()));
                       });
                   }}));
    TRY(table.add(
        {"request_native_local_action_execution", CommandKind::decode_and_run_on_pool,
         [settings, lane, ledger, installs](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<ExecuteLocalActionRequest>("request"));
             return CommandBody([app = args.app(), settings, lane, ledger, installs,
                                 request = std::move(request)]() -> Result<CommandOutput> {
                 // Built inside the body, from this call's application handle, and kept as a local
                 // until the execution has returned.
                 const LocalActionServices services = lane_action_services(app, installs, settings);
                 return reply(request_native_local_action_execution(app, *lane, request, services,
                                                                    ledger->env()));
             });
         }}));
    return {};
}

} // namespace kelvanor
