#pragma once
// The local model's chat and benchmark, as page commands.
#include "command/command_table.hpp"
#include "ollama/ollama_chat_exchange.hpp"

#include <functional>

namespace kelvanor {

struct OllamaChatCommandSettings {
    // Read at each call, so a changed OLLAMA_HOST applies to the next call.
    std::function<OllamaChatEnv()> env = [] { return OllamaChatEnv::from_process(); };
};

// `benchmark_ollama` (app, request) and `chat_ollama` (request), both
// asynchronous; each answers a BenchmarkResult or one French error text.
Result<void>
register_ollama_chat_commands(CommandTable& table,
                              OllamaChatCommandSettings settings = OllamaChatCommandSettings{});

} // namespace kelvanor
