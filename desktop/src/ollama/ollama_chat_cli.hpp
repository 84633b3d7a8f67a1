#pragma once
// The command-line estimate: when the HTTP API cannot serve an exchange, the
// model is asked once more through the tool's "run" command and the figures
// are estimated from the length of the printed answer.
#include "core/result.hpp"
#include "ollama/benchmark_records.hpp"
#include "ollama/ollama_cli.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace kelvanor {

// The answer in the tool's output: terminal codes and the reasoning text of
// thinking models removed, on one line, at most 700 characters.
std::string clean_cli_output(std::string_view text);

// Runs `tool` (the runtime's Ollama program) with "run", the model and the
// prompt, each one argument taken literally. A run stopped at `limit` or
// failing is still a result, with `success` false and the failure in `error`.
Result<BenchmarkResult> ollama_cli_run(const ProcessCommand& tool, std::string_view runtime_label,
                                       std::string_view model, std::string_view prompt,
                                       std::chrono::seconds limit);

// The same with the runtime's own program.
Result<BenchmarkResult> ollama_cli_run(std::string_view model, std::string_view prompt,
                                       std::chrono::seconds limit, OllamaRuntime runtime);

} // namespace kelvanor
