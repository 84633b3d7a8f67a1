#include "command/ollama_commands.hpp"

#include "ollama/active_installs.hpp"
#include "ollama/install_records.hpp"
#include "ollama/model_removal.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/runtime_installs.hpp"

#include <exception>

namespace kelvanor {
namespace {

// The records keep their declared member order on the way to the page.
template <class T> Result<CommandOutput> as_written(const Result<T>& result) {
    return CommandOutput::written(declared_json_text(to_ordered(TRY(result))));
}

} // namespace

Result<void> register_ollama_commands(CommandTable& table, OllamaCommandSettings settings) {
    TRY(table.add({"install_ollama_model", CommandKind::blocking,
                   [timing = settings.pull_timing](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<InstallModelRequest>("request"));
                       auto installs = TRY(args.state<ActiveInstalls>("activeInstalls"));
                       return CommandBody([app = args.app(), installs, request = std::move(request),
                                           timing]() -> Result<CommandOutput> {
                           return as_written(install_ollama_model(app, *installs, request, timing));
                       });
                   }}));
    TRY(table.add({"cancel_ollama_install", CommandKind::blocking,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto installs = TRY(args.state<ActiveInstalls>("activeInstalls"));
                       auto model = TRY(args.required<std::string>("model"));
                       return CommandBody([app = args.app(), installs,
                                           model = std::move(model)]() -> Result<CommandOutput> {
                           return as_written(cancel_ollama_install(app, *installs, model));
                       });
                   }}));
    TRY(table.add({"delete_ollama_model", CommandKind::blocking,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<InstallModelRequest>("request"));
                       return CommandBody(
                           [app = args.app(),
                            request = std::move(request)]() -> Result<CommandOutput> {
                               return as_written(delete_ollama_model(app, request));
                           });
                   }}));
    TRY(table.add({"install_ollama_runtime", CommandKind::blocking,
                   [env = settings.probe_env](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app(), env]() -> Result<CommandOutput> {
                           return as_written(install_ollama_runtime(app, env()));
                       });
                   }}));
    TRY(table.add({"install_wsl_runtime", CommandKind::blocking,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app()]() -> Result<CommandOutput> {
                           return as_written(install_wsl_runtime(app));
                       });
                   }}));
    TRY(table.add(
        {"preflight_ollama_install", CommandKind::asynchronous,
         [probes = settings.preflight_probes](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<InstallPreflightRequest>("request"));
             return CommandBody([probes, request = std::move(request)]() -> Result<CommandOutput> {
                 const std::string name = TRY(validate_ollama_model_name(request.model));
                 const OllamaRuntime runtime = requested_ollama_runtime(request.runtime);
                 try {
                     return CommandOutput::written(declared_json_text(
                         to_ordered(run_install_preflight(probes(), name, runtime))));
                 } catch (const std::exception& e) {
                     return fail(std::string("Préflight Ollama interrompu: ") + e.what());
                 }
             });
         }}));
    return {};
}

} // namespace kelvanor
