/*
 * Turns a loosely typed benchmark object into optional fields, so the writers that use the record
 * choose a default instead of checking JSON types.
 */
#include "account/local_benchmark_record.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

LocalBenchmarkRecord read_local_benchmark(const json& benchmark) {
    LocalBenchmarkRecord read{
        .model = json_optional_text(find_json_member(benchmark, "model")),
        .tokens_per_second = std::nullopt,
        .elapsed_ms = json_whole_count(find_json_member(benchmark, "elapsed_ms")),
        .prompt = json_optional_text(find_json_member(benchmark, "prompt")),
        .output_preview = json_optional_text(find_json_member(benchmark, "output_preview")),
    };
    // Kept as JSON, not converted, so an integer stays an integer; a string or null leaves the
    // field empty.
    if (const json* rate = find_json_member(benchmark, "estimated_tokens_per_second");
        rate && rate->is_number())
        read.tokens_per_second = *rate;
    return read;
}

} // namespace kelvanor
