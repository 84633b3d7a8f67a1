#pragma once
// Saving one local benchmark to the account: the machine first, then a
// reduced benchmark record (never the prompt or the output) with the proof
// envelope checked again here, so a page fault cannot send a private field.
#include "account/service_road.hpp"
#include "machine/machine_scan.hpp"
#include "ollama/benchmark_records.hpp"

#include <filesystem>

namespace kelvanor {

// The second request's body, keys in byte order; `proof` already checked
// (null for none).
json benchmark_sync_body(const MachineScan& scan, const BenchmarkResult& benchmark,
                         const json& proof);

// The second reply with its `machine` member taken from the first reply
// (null when that has none); a reply that is not an object is unchanged.
json with_synced_machine(json benchmark_reply, const json& machine_reply);

Result<json> sync_benchmark_with_token(const ServiceRoad& road,
                                       const std::filesystem::path& data_dir,
                                       const MachineScan& scan, const BenchmarkResult& benchmark,
                                       const json& proof);

} // namespace kelvanor
