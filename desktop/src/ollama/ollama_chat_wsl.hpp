#pragma once
// The exchange with an Ollama server that listens where the Linux tools run
// (the WSL runtime): curl posts the same body and prints the reply, which is
// read whole up to its cap and parsed by the same rules as the native path.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "ollama/benchmark_records.hpp"
#include "ollama/ollama_chat_reply.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct WslChatOptions {
    std::string base_url;      // the server as seen from that side
    std::size_t reply_cap = 0; // bytes of standard output kept
};

WslChatOptions default_wsl_chat_options();

Result<BenchmarkResult> wsl_ollama_chat(std::string_view model, std::string_view prompt,
                                        const json& body, std::chrono::seconds limit,
                                        std::string_view execution_mode,
                                        const WslChatOptions& options);

// The placement of `model` from that server's running-model list, or nothing
// on any failure or past `limit` (at most 12 s: what the exchange has left).
std::optional<OllamaRuntimeUsage> wsl_ollama_ps(std::string_view model, const std::string& base_url,
                                                std::chrono::milliseconds limit);

} // namespace kelvanor
