#pragma once
// One measured exchange with a local model through the Ollama HTTP API, and
// the command-line fallback that the chat and the benchmark share.
#include "core/result.hpp"
#include "ollama/benchmark_records.hpp"
#include "ollama/ollama_chat_wsl.hpp"
#include "ollama/ollama_cli.hpp"
#include "platform/probe_env.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

// How a native exchange that never reached the server begins.
inline constexpr std::string_view kOllamaApiUnreachable = "API Ollama inaccessible: ";

// Ollama's program is there but its server does not answer: what to do.
inline constexpr std::string_view kOllamaSilentText =
    "Ollama ne répond pas : démarre-le (« ollama serve » dans un terminal, ou l'application "
    "Ollama), puis relance.";

// Where the exchanges go. Tests point it at loopback fakes.
struct OllamaChatEnv {
    std::string base_url;      // the native server
    WslChatOptions wsl;        // the server as the Linux tools reach it
    std::size_t reply_cap = 0; // bytes of one reply
    std::chrono::milliseconds connect_timeout{10000};
    ProbeEnv probe; // where the tool is found for the installed-model check

    // OLLAMA_HOST, the process's PATH and the default caps.
    static OllamaChatEnv from_process();
};

struct ChatExchange {
    std::string model; // already validated
    std::string prompt;
    std::chrono::seconds limit{0};
    std::optional<std::uint32_t> num_predict;
    std::optional<OllamaTuningRequest> tuning;
    bool force_cpu = false;
    bool measured = false; // the benchmark; the chat is not
    OllamaRuntime runtime = OllamaRuntime::native;
};

// POSTs the body (natively, or through curl where the Linux tools run), reads
// the reply into a result, then adds the model's placement when the running
// model list names it. One error text on any failure; no fallback here.
Result<BenchmarkResult> ollama_chat_with_metrics(const OllamaChatEnv& env,
                                                 const ChatExchange& exchange);

// The exchange with the command-line fallback: only a plain exchange (no
// forced CPU, no tuning) falls back, since the tool can honour neither.
// A fallback result says the API failed and why in its measurement note; a
// failed fallback answers its own error and drops the API's. A prompt holding
// NUL is refused before either road with kInvalidPromptText.
Result<BenchmarkResult> exchange_with_cli_fallback(const OllamaChatEnv& env,
                                                   const ChatExchange& exchange);

} // namespace kelvanor
