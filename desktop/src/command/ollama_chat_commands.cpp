/*
 * Registers the chat and benchmark commands for the local model. Both decode the same request type
 * and turn the result into text in their body, but only the benchmark is handed the native
 * dialogs.
 */
#include "command/ollama_chat_commands.hpp"

#include "ollama/benchmark_runner.hpp"

namespace kelvanor {

Result<void> register_ollama_chat_commands(CommandTable& table,
                                           OllamaChatCommandSettings settings) {
    TRY(table.add({"benchmark_ollama", CommandKind::decode_and_run_on_pool,
                   [env = settings.env](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<BenchmarkRequest>("request"));
                       return CommandBody(
                           [env, dialogs = args.app().dialogs,
                            request = std::move(request)]() -> Result<CommandOutput> {
                               // The environment function is called here, inside the body, so each
                               // run reads fresh settings. The captured shared pointer keeps the
                               // dialogs alive while the benchmark uses the raw one.
                               return reply(benchmark_result_to_text(
                                   TRY(benchmark_ollama(env(), dialogs.get(), request))));
                           });
                   }}));
    TRY(table.add({"chat_ollama", CommandKind::decode_and_run_on_pool,
                   [env = settings.env](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<BenchmarkRequest>("request"));
                       return CommandBody([env, request =
                                                    std::move(request)]() -> Result<CommandOutput> {
                           // An error from the exchange leaves through TRY, so the conversion to
                           // text sees a finished result.
                           return reply(benchmark_result_to_text(TRY(chat_ollama(env(), request))));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
