/*
 * Registers the image commands: readiness, install handoff, runtime probe, benchmark runs, and the
 * model catalog, downloads and workflow export. Each entry decodes its arguments into a request
 * and returns a body that owns copies of what it needs, calls the matching image function and
 * wraps the result as a reply. Decoding errors therefore end a command before its body exists.
 * Commands that follow a run share state through pointers taken from the composition, while
 * settings supply the replaceable parts such as the catalog, the transfer and the benchmark hooks.
 */
#include "command/image_commands.hpp"

#include "core/blocking_work.hpp"
#include "image/catalog_model_check.hpp"
#include "image/comfyui_install_plan.hpp"
#include "image/comfyui_model_catalog.hpp"
#include "image/comfyui_model_inventory.hpp"
#include "image/image_benchmark_plan.hpp"
#include "image/image_readiness.hpp"
#include "image/image_runtime_probe.hpp"
#include "image/model_download_run.hpp"
#include "image/model_install_start.hpp"
#include "machine/machine_scan_collect.hpp"
#include "platform/external_opener.hpp"
#include "platform/probe_env.hpp"

namespace kelvanor {

// Pairs a machine scan with the function that opens a URL. The scan sits in a lambda, so the
// process environment is read when a handoff asks for it and not when the settings are built.
HandoffLaunchEnv ImageCommandSettings::default_handoff_launch_env() {
    return {[]() -> Result<MachineScan> { return collect_machine_scan(ProbeEnv::from_process()); },
            open_url_in_default_browser};
}

// Stops at the first entry the table refuses and returns that error; entries added before it stay
// in the table. The settings are copied into the closures, so changing the caller's object
// afterwards has no effect.
Result<void> register_image_commands(CommandTable& table, const Composition& composition,
                                     ImageCommandSettings settings) {
    // The start, get and cancel commands of a family must capture the same pointer: a run started
    // through one state couldn't be found or cancelled through another.
    auto benchmark_state = composition.image_benchmark;
    auto library = composition.image_library;
    TRY(table.add(
        {"assess_image_readiness", CommandKind::synchronous,
         [](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<ImageReadinessRequest>("request"));
             // The request is moved into the body, which can then run without referring to `args`.
             return CommandBody([request = std::move(request)]() -> Result<CommandOutput> {
                 return reply(serialize_image_readiness_report(assess_image_readiness(request)));
             });
         }}));
    TRY(table.add(
        {"prepare_image_install_handoff", CommandKind::synchronous,
         [](const CommandArgs& args) -> Result<CommandBody> {
             // This request has its own decoder, so its error is wrapped by hand to name the
             // `request` key and the command, as other argument errors do.
             const json raw = TRY(args.required<json>("request"));
             auto request = decode_image_install_handoff_request(raw);
             if (!request)
                 return fail(invalid_args_text("request", args.command(), request.error()));
             return CommandBody([request = std::move(*request)]() -> Result<CommandOutput> {
                 return reply(
                     serialize_image_install_handoff_plan(prepare_image_install_handoff(request)));
             });
         }}));
    TRY(table.add({"probe_comfyui_runtime", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ImageRuntimeProbeRequest>("request"));
                       return CommandBody([request]() -> Result<CommandOutput> {
                           const auto probe = TRY(probe_comfyui_system_stats(request.port));
                           return reply(serialize_comfyui_runtime_probe(probe));
                       });
                   }}));
    // Only plans: it captures no run state, so preparing a benchmark neither registers a run nor
    // blocks a later start.
    TRY(table.add({"prepare_comfyui_image_benchmark", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ImageBenchmarkRequest>("request"));
                       return CommandBody(
                           [request = std::move(request)]() -> Result<CommandOutput> {
                               const auto plan = TRY(plan_comfyui_image_benchmark(request));
                               return reply(serialize_image_benchmark_plan(plan));
                           });
                   }}));
    TRY(table.add({"start_comfyui_image_benchmark", CommandKind::decode_and_run_on_pool,
                   [benchmark = settings.benchmark,
                    state = benchmark_state](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ImageBenchmarkRequest>("request"));
                       // The shared pointer itself is passed on, not a reference, because a start
                       // hands its polling to a separate task that can go on after this body has
                       // returned.
                       return CommandBody([app = args.app(), state, request = std::move(request),
                                           benchmark]() -> Result<CommandOutput> {
                           // The start's result goes to `reply` without `TRY`. A declined dialog
                           // or a changed plan still reaches the caller as an error, while a
                           // workflow refused by ComfyUI arrives as an ordinary answer whose run
                           // has the status `failed`.
                           return reply(
                               start_comfyui_image_benchmark(app, state, request, benchmark));
                       });
                   }}));
    TRY(table.add({"get_comfyui_image_benchmark", CommandKind::synchronous,
                   [state = benchmark_state](const CommandArgs& args) -> Result<CommandBody> {
                       // The id may be left out to read the current run. An id that matches no run
                       // is answered with `null`, not an error.
                       auto run_id = TRY(args.optional<std::string>("runId"));
                       return CommandBody([state, run_id]() -> Result<CommandOutput> {
                           return reply(get_comfyui_image_benchmark(state, run_id));
                       });
                   }}));
    // Runs on the pool because cancelling a queued prompt sends a request to ComfyUI. A run that
    // has already ended is returned unchanged and nothing is sent.
    TRY(table.add({"cancel_pending_comfyui_image_benchmark", CommandKind::decode_and_run_on_pool,
                   [state = benchmark_state](const CommandArgs& args) -> Result<CommandBody> {
                       // Unlike reading, cancelling requires the id, so a caller can't stop
                       // whichever run happens to be current by leaving it out.
                       auto run_id = TRY(args.required<std::string>("runId"));
                       return CommandBody([state, run_id]() -> Result<CommandOutput> {
                           return reply(cancel_pending_comfyui_image_benchmark(state, run_id));
                       });
                   }}));
    TRY(table.add({"get_comfyui_model_catalog", CommandKind::synchronous,
                   [](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([]() -> Result<CommandOutput> {
                           return reply(serialize_comfyui_model_catalog());
                       });
                   }}));
    TRY(table.add({"inspect_comfyui_model_library", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([]() -> Result<CommandOutput> {
                           // Each guarded command passes its own French prefix, which names the
                           // operation concerned; a new guarded command needs its own.
                           return guard_blocking_work("Inventaire IA Image interrompu : ", [] {
                               return reply(serialize_model_inventory(build_model_inventory()));
                           });
                       });
                   }}));
    TRY(table.add(
        {"prepare_comfyui_model_install", CommandKind::decode_and_run_on_pool,
         [catalog = settings.catalog](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<ImageModelRequest>("request"));
             return CommandBody([request, catalog]() -> Result<CommandOutput> {
                 // The inner lambda captures by reference, which holds because the guard returns
                 // the lambda's result and so has finished with it before the body ends. The
                 // explicit return type lets the error from `TRY` and the normal reply share one
                 // type.
                 return guard_blocking_work(
                     "Préflight modèle IA Image interrompu : ", [&]() -> Result<CommandOutput> {
                         const auto plan = TRY(build_model_install_plan(request.model_id, catalog));
                         return reply(serialize_model_install_plan(plan));
                     });
             });
         }}));
    TRY(table.add({"start_comfyui_model_install", CommandKind::decode_and_run_on_pool,
                   [catalog = settings.catalog, transfer = settings.model_transfer,
                    state = library](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ImageModelRequest>("request"));
                       // The install environment is built in the capture list, while `args` is
                       // still at hand, because it needs the application's runtime. The body then
                       // works from its own copies alone.
                       return CommandBody(
                           [app = args.app(), state, request,
                            env = ModelInstallStartEnv::product(
                                catalog, transfer, args.app().runtime)]() -> Result<CommandOutput> {
                               // As with the benchmark start, the library is passed as a shared
                               // pointer, so the callee can hold on to it beyond this call.
                               return reply(
                                   start_comfyui_model_install(app, state, request.model_id, env));
                           });
                   }}));
    TRY(table.add(
        {"verify_comfyui_catalog_model", CommandKind::decode_and_run_on_pool,
         [catalog = settings.catalog](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<ImageModelRequest>("request"));
             return CommandBody([request, catalog]() -> Result<CommandOutput> {
                 return guard_blocking_work(
                     "Vérification modèle IA Image interrompue : ", [&]() -> Result<CommandOutput> {
                         // An error here means the check couldn't be carried out; any verification
                         // that is returned, whatever it found, is serialized as a normal answer.
                         const auto verification =
                             TRY(verify_catalog_model(request.model_id, catalog));
                         return reply(serialize_model_verification(verification));
                     });
             });
         }}));
    TRY(table.add({"remove_comfyui_catalog_model", CommandKind::decode_and_run_on_pool,
                   [catalog = settings.catalog,
                    state = library](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ImageModelRequest>("request"));
                       return CommandBody([app = args.app(), state, request,
                                           catalog]() -> Result<CommandOutput> {
                           // The library is passed by reference for the length of the call; the
                           // pointer captured by the body keeps it alive meanwhile.
                           return reply(remove_comfyui_catalog_model(app, *state, request.model_id,
                                                                     catalog));
                       });
                   }}));
    TRY(table.add(
        {"export_comfyui_workflow_pack", CommandKind::decode_and_run_on_pool,
         [env = settings.workflow_export](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<ImageWorkflowExportRequest>("request"));
             return CommandBody([request, env]() -> Result<CommandOutput> {
                 return guard_blocking_work(
                     "Export workflow IA Image interrompu : ", [&]() -> Result<CommandOutput> {
                         return reply(export_comfyui_workflow_pack(request.pack_id, env));
                     });
             });
         }}));
    // Reads the same library state that the install command receives, which is how a caller can
    // follow a download after the start has answered.
    TRY(table.add({"get_comfyui_model_download", CommandKind::synchronous,
                   [state = library](const CommandArgs& args) -> Result<CommandBody> {
                       auto run_id = TRY(args.optional<std::string>("runId"));
                       return CommandBody([state, run_id]() -> Result<CommandOutput> {
                           return reply(get_comfyui_model_download(*state, run_id));
                       });
                   }}));
    // Acts on the shared library state and requires a run id. It is registered as synchronous,
    // unlike the benchmark's cancel, which goes to the pool for its network request.
    TRY(table.add({"cancel_comfyui_model_download", CommandKind::synchronous,
                   [state = library](const CommandArgs& args) -> Result<CommandBody> {
                       auto run_id = TRY(args.required<std::string>("runId"));
                       return CommandBody([state, run_id]() -> Result<CommandOutput> {
                           return reply(cancel_comfyui_model_download(*state, run_id));
                       });
                   }}));
    // Reads no arguments and takes only the application handle from `args`. The machine scan and
    // the browser opening come from `settings.handoff`, so both can be replaced without changing
    // this command.
    TRY(table.add({"launch_official_comfyui_handoff", CommandKind::decode_and_run_on_pool,
                   [handoff = settings.handoff](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app(), handoff]() -> Result<CommandOutput> {
                           return reply(launch_official_comfyui_handoff(app, handoff));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
