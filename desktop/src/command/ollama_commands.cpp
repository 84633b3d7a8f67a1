/*
 * Registers the commands that install, cancel and remove models, install the runtimes and run the
 * install preflight. Each row decodes its arguments first and returns a body that owns copies of
 * what it needs, since it runs later on a pool thread. Install and cancel share one registry of
 * active installs, which is how a cancel can reach a pull running in another call. Environment and
 * probe functions are called inside the bodies, so each call sees the current system.
 */
#include "command/ollama_commands.hpp"

#include "ollama/active_installs.hpp"
#include "ollama/install_records.hpp"
#include "ollama/model_removal.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/runtime_installs.hpp"

#include <exception>

namespace kelvanor {
Result<void> register_ollama_commands(CommandTable& table, const Composition& composition,
                                      OllamaCommandSettings settings) {
    // A shared copy is captured by the rows, so the registry lives as long as they do, even if the
    // composition is gone.
    auto installs = composition.installs;
    TRY(table.add(
        {"install_ollama_model", CommandKind::decode_on_main_run_on_pool,
         [timing = settings.pull_timing, installs](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<InstallModelRequest>("request"));
             return CommandBody([app = args.app(), installs, request = std::move(request),
                                 timing]() -> Result<CommandOutput> {
                 // This call lasts as long as the pull does, so it must stay in the body, off the
                 // main thread, where a cancel can still be dispatched beside it.
                 return reply(install_ollama_model(app, *installs, request, timing));
             });
         }}));
    TRY(table.add({"cancel_ollama_install", CommandKind::decode_on_main_run_on_pool,
                   [installs](const CommandArgs& args) -> Result<CommandBody> {
                       auto model = TRY(args.required<std::string>("model"));
                       return CommandBody([app = args.app(), installs,
                                           model = std::move(model)]() -> Result<CommandOutput> {
                           // The model name is the link to the running install. When no such
                           // install is active, the reply is still a success, with cancelled set
                           // to false.
                           return reply(cancel_ollama_install(app, *installs, model));
                       });
                   }}));
    TRY(table.add({"delete_ollama_model", CommandKind::decode_on_main_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<RemoveModelRequest>("request"));
                       return CommandBody(
                           [app = args.app(),
                            request = std::move(request)]() -> Result<CommandOutput> {
                               return reply(delete_ollama_model(app, request));
                           });
                   }}));
    // No argument is read besides the app handle, so decoding this row has nothing to refuse.
    TRY(table.add({"install_ollama_runtime", CommandKind::decode_on_main_run_on_pool,
                   [env = settings.probe_env](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app(), env]() -> Result<CommandOutput> {
                           return reply(install_ollama_runtime(app, env()));
                       });
                   }}));
    TRY(table.add({"install_wsl_runtime", CommandKind::decode_on_main_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app()]() -> Result<CommandOutput> {
                           return reply(install_wsl_runtime(app));
                       });
                   }}));
    TRY(table.add(
        {"preflight_ollama_install", CommandKind::decode_and_run_on_pool,
         [probes = settings.preflight_probes](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<InstallPreflightRequest>("request"));
             return CommandBody([probes, request = std::move(request)]() -> Result<CommandOutput> {
                 // The name is checked before the probes are built, so a bad name is refused
                 // without touching the system. The checked name is the one used from here on: a
                 // request for " llama3 " continues as "llama3".
                 const std::string name = TRY(validate_ollama_model_name(request.model));
                 const OllamaRuntime runtime = requested_ollama_runtime(request.runtime);
                 // Building the probes and running them both sit inside the try, so a standard
                 // exception from either becomes an error text for the page and does not escape
                 // the pool body.
                 try {
                     return reply(to_ordered(run_install_preflight(probes(), name, runtime)));
                 } catch (const std::exception& e) {
                     return fail(std::string("Préflight Ollama interrompu: ") + e.what());
                 }
             });
         }}));
    return {};
}

} // namespace kelvanor
