#pragma once
// The records of one exchange with a local model: the page's request, its
// optional tuning block, and the 29-member measured result that travels into
// snapshots, proofs, history, commons contributions and lane receipts.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

struct OllamaTuningRequest {
    std::optional<std::uint32_t> num_ctx;
    std::optional<std::uint32_t> num_batch;
    std::optional<std::uint32_t> num_thread;

    // An object by key (unknown keys skipped) or an array of exactly 3.
    static Result<OllamaTuningRequest> from_value(const json& value);
};

struct BenchmarkRequest {
    std::string model;
    std::optional<std::string> prompt;
    std::optional<std::uint64_t> timeout_seconds;
    std::optional<std::string> runtime;
    std::optional<bool> force_cpu;
    std::optional<std::string> protocol;
    // Present even when it sets nothing: that alone disables the fallback.
    std::optional<OllamaTuningRequest> tuning;

    // An object by key (unknown keys skipped) or an array of exactly 7.
    static Result<BenchmarkRequest> from_value(const json& value);
};

struct BenchmarkResult {
    std::string model;
    std::string prompt;
    std::uint64_t elapsed_ms = 0;
    std::uint64_t output_chars = 0;
    std::uint32_t estimated_tokens = 0;
    double estimated_tokens_per_second = 0.0;
    std::string measurement_source;
    std::optional<std::string> measurement_note;
    std::uint64_t total_duration_ms = 0;
    std::uint64_t load_duration_ms = 0;
    std::uint32_t prompt_eval_count = 0;
    std::uint64_t prompt_eval_duration_ms = 0;
    double prompt_tokens_per_second = 0.0;
    std::uint32_t eval_count = 0;
    std::uint64_t eval_duration_ms = 0;
    bool success = false;
    bool timed_out = false;
    std::string output_preview;
    std::string output_text;
    bool output_truncated = false;
    std::string done_reason;
    std::optional<std::string> error;
    std::string execution_mode;
    std::uint64_t runtime_model_size_bytes = 0;
    std::uint64_t runtime_vram_bytes = 0;
    double runtime_gpu_offload_percent = 0.0;
    std::string runtime_processor;
    std::string runtime_evidence_source;
    std::uint64_t created_at_ms = 0;

    // An object by key (ten required members, defaults for the rest, unknown
    // keys skipped) or an array of exactly 29 in declaration order.
    static Result<BenchmarkResult> from_value(const json& value);
};

// The command reply: one compact object, 29 members in declaration order,
// floats always with a fraction or an exponent (12.0, 0.0).
std::string benchmark_result_to_text(const BenchmarkResult& result);

// The same members as a dynamic value (keys in byte order once written), for
// documents that embed the record.
json benchmark_result_to_value(const BenchmarkResult& result);

} // namespace kelvanor
