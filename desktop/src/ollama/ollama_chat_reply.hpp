#pragma once
// What one chat exchange asks of Ollama and what its replies mean: the
// request body with the model options, the reading of the chat reply into a
// BenchmarkResult, and the placement of the model read from the list of
// running models.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "ollama/benchmark_records.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct OllamaRuntimeUsage {
    std::string processor;       // "cpu", "gpu" or "hybrid"
    std::string evidence_source; // always "ollama_api_ps"
    std::uint64_t size_bytes = 0;
    std::uint64_t vram_bytes = 0;
    double offload_percent = 0.0; // 0..100, one decimal
};

// The body of POST /api/chat. `measured` (the benchmark) pins the output:
// num_predict, seed 42 and the integer temperature 0. A dynamic object, so it
// goes on the wire with its keys in byte order.
json build_ollama_chat_request(std::string_view model, std::string_view prompt, bool force_cpu,
                               bool measured, std::optional<std::uint32_t> num_predict,
                               const std::optional<OllamaTuningRequest>& tuning);

// "cpu" when the GPU was switched off for the run, else "auto".
std::string execution_mode_for(bool force_cpu);

// Reads the chat reply (already JSON) into a result. Fails only when the
// reply carries an `error` text. Reads the wall clock for `created_at_ms`.
Result<BenchmarkResult> parse_ollama_chat_response(std::string_view model, std::string_view prompt,
                                                   const json& reply,
                                                   std::chrono::nanoseconds elapsed,
                                                   std::string_view execution_mode);

// The placement of `model` in the reply of GET /api/ps. Only an entry whose
// name matches the model counts: another loaded model says nothing about
// where this one ran.
std::optional<OllamaRuntimeUsage> parse_ollama_ps(const json& list, std::string_view model);

void apply_runtime_usage(BenchmarkResult& result, const OllamaRuntimeUsage& usage);

// Round half away from zero to one decimal.
double round_one_decimal(double x);

// A measure that cannot stand for the model's speed: no answer or no output
// token, or (from the API) not one of Ollama's timings, so the rate divides
// by a round trip. It becomes a failed measure with the reason as its error
// and no rate; a usable or already failed one is left as it is.
void refuse_unusable_measure(BenchmarkResult& result);

} // namespace kelvanor
