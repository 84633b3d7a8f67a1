#pragma once
// The two page commands that talk to a local model: the consented, measured
// benchmark and the French chat. Both answer a BenchmarkResult or one French
// error text, and keep nothing.
#include "core/result.hpp"
#include "ollama/benchmark_records.hpp"
#include "ollama/ollama_chat_exchange.hpp"
#include "platform/app_handle.hpp"

namespace kelvanor {

// One measured exchange, without consent and without the installed check
// (its callers do both first).
Result<BenchmarkResult> run_ollama_benchmark(const OllamaChatEnv& env,
                                             const BenchmarkRequest& request);

// Checks the name, that the chosen runtime lists the model, then asks the
// user in the native dialog; measures only on consent.
Result<BenchmarkResult> benchmark_ollama(const OllamaChatEnv& env, NativeDialogs* dialogs,
                                         const BenchmarkRequest& request);

// One unmeasured exchange that asks for a French answer.
Result<BenchmarkResult> chat_ollama(const OllamaChatEnv& env, const BenchmarkRequest& request);

} // namespace kelvanor
