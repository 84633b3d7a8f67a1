#pragma once
// The page's last benchmark result as the machine documents read it: read
// once, then written into the report and the vault. A member of the wrong
// type reads as absent and takes the documents' default.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

struct LocalBenchmarkRecord {
    std::optional<std::string> model;
    std::optional<json> tokens_per_second;   // estimated_tokens_per_second, any number
    std::optional<std::uint64_t> elapsed_ms; // a whole count only
    std::optional<std::string> prompt;
    std::optional<std::string> output_preview;
};

LocalBenchmarkRecord read_local_benchmark(const json& benchmark);

} // namespace kelvanor
