#include "command/ollama_chat_commands.hpp"

#include "ollama/benchmark_runner.hpp"

namespace kelvanor {

void register_ollama_chat_commands(CommandTable& table, OllamaChatCommandSettings settings) {
    table.add({"benchmark_ollama", CommandKind::asynchronous,
               [env = settings.env](const CommandArgs& args) -> Result<CommandBody> {
                   auto request = TRY(args.required<BenchmarkRequest>("request"));
                   return CommandBody([env, dialogs = args.app().dialogs,
                                       request = std::move(request)]() -> Result<CommandOutput> {
                       return CommandOutput::written(benchmark_result_to_text(
                           TRY(benchmark_ollama(env(), dialogs.get(), request))));
                   });
               }});
    table.add({"chat_ollama", CommandKind::asynchronous,
               [env = settings.env](const CommandArgs& args) -> Result<CommandBody> {
                   auto request = TRY(args.required<BenchmarkRequest>("request"));
                   return CommandBody(
                       [env, request = std::move(request)]() -> Result<CommandOutput> {
                           return CommandOutput::written(
                               benchmark_result_to_text(TRY(chat_ollama(env(), request))));
                       });
               }});
}

} // namespace kelvanor
