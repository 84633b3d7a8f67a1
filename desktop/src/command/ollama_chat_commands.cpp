#include "command/ollama_chat_commands.hpp"

#include "ollama/benchmark_runner.hpp"

namespace kelvanor {

void register_ollama_chat_commands(CommandTable& table, OllamaChatCommandSettings settings) {
    table.add({"benchmark_ollama", CommandKind::asynchronous,
               [env = settings.env](const CommandArgs& args) -> Result<CommandBody> {
                   auto request = args.required<BenchmarkRequest>("request");
                   if (!request)
                       return fail(request.error());
                   return CommandBody([env, dialogs = args.app().dialogs,
                                       request = std::move(*request)]() -> Result<CommandOutput> {
                       auto result = benchmark_ollama(env(), dialogs.get(), request);
                       if (!result)
                           return fail(result.error());
                       return CommandOutput::written(benchmark_result_to_text(*result));
                   });
               }});
    table.add({"chat_ollama", CommandKind::asynchronous,
               [env = settings.env](const CommandArgs& args) -> Result<CommandBody> {
                   auto request = args.required<BenchmarkRequest>("request");
                   if (!request)
                       return fail(request.error());
                   return CommandBody(
                       [env, request = std::move(*request)]() -> Result<CommandOutput> {
                           auto result = chat_ollama(env(), request);
                           if (!result)
                               return fail(result.error());
                           return CommandOutput::written(benchmark_result_to_text(*result));
                       });
               }});
}

} // namespace kelvanor
