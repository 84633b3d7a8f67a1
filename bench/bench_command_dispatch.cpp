// Cost of the command road before a body runs: strict parse of the page's
// argument text, lookup, decode by key and compact JSON writing of the
// answer, for a synchronous command with a 64 KiB argument.
#include "command/command_table.hpp"
#include "core/json_reader.hpp"
#include "platform/main_loop.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;

void BM_DispatchSynchronous64KiB(benchmark::State& state) {
    mark_main_thread();
    CommandTable table;
    auto added = table.add(
        {"echo_text", CommandKind::synchronous, [](const CommandArgs& args) -> Result<CommandBody> {
             auto text = TRY(args.required<std::string>("text"));
             return CommandBody([text = std::move(text)]() -> Result<json> {
                 return json{{"length", text.size()}};
             });
         }});
    if (!added) {
        state.SkipWithError(added.error().c_str());
        return;
    }
    auto context = std::make_shared<const CommandContext>();
    const std::string args_text = json{{"text", std::string(64 * 1024, 'k')}}.dump();
    std::size_t answered = 0;
    for (auto _ : state) {
        auto args = parse_json_strict(args_text);
        bool handled = dispatch_command(table, context, "echo_text", std::move(*args),
                                        [&](Result<std::string> out) {
                                            answered += out.has_value();
                                            benchmark::DoNotOptimize(out);
                                        });
        benchmark::DoNotOptimize(handled);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * args_text.size()));
    if (answered != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a call was not answered");
}
BENCHMARK(BM_DispatchSynchronous64KiB);

} // namespace

BENCHMARK_MAIN();
