#pragma once
// One entry of the long benchmark history: what ran, on which machine, under
// which protocol, what was measured and where the figures come from. Each
// record decodes from its object form (exact keys) or its array form (the
// fields by position), on two roads: a file line read as text, and the
// import command's already-read `entries` value.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct VelmoraBenchmarkMachine {
    std::string profile_sha256;
    std::string name;
    std::string os;
    std::string cpu;
    std::string gpu;
    double ram_gb = 0;
    double vram_gb = 0;

    static Result<VelmoraBenchmarkMachine> from_value(const json& value);
    bool operator==(const VelmoraBenchmarkMachine&) const = default;
};

struct VelmoraBenchmarkProtocol {
    std::string schema;
    std::string prompt_sha256;
    std::string ollama_version;
    std::string settings_sha256;
    std::string protocol_sha256;

    static Result<VelmoraBenchmarkProtocol> from_value(const json& value);
    bool operator==(const VelmoraBenchmarkProtocol&) const = default;
};

struct VelmoraBenchmarkMetrics {
    double generation_tokens_per_second = 0;
    double prompt_tokens_per_second = 0;
    std::uint64_t elapsed_ms = 0;
    std::uint64_t total_duration_ms = 0;
    std::uint64_t load_duration_ms = 0;
    std::uint64_t eval_duration_ms = 0;
    std::uint64_t eval_count = 0;
    std::optional<double> gpu_offload_percent; // absent or null: unknown
    std::uint64_t runtime_vram_bytes = 0;

    static Result<VelmoraBenchmarkMetrics> from_value(const json& value);
    bool operator==(const VelmoraBenchmarkMetrics&) const = default;
};

struct VelmoraBenchmarkEnvironment {
    std::string gpu_driver;
    std::string cuda_driver_max;
    std::string rebar_status;
    std::string pcie_link;
    std::string app_version;
    std::string build_id;
    std::string source_commit;
    bool frozen = false;
    bool time_bounded = false;

    static Result<VelmoraBenchmarkEnvironment> from_value(const json& value);
    bool operator==(const VelmoraBenchmarkEnvironment&) const = default;
};

struct VelmoraBenchmarkProvenance {
    std::string measurement_source;
    std::string runtime_evidence_source;
    bool local_only = false;
    bool raw_prompt_stored = false;
    bool raw_output_stored = false;
    bool cause_proven = false;

    static Result<VelmoraBenchmarkProvenance> from_value(const json& value);
    bool operator==(const VelmoraBenchmarkProvenance&) const = default;
};

struct VelmoraBenchmarkHistoryEntry {
    std::string schema;
    std::string id;
    std::uint64_t created_at_ms = 0;
    std::string model;
    std::string runtime;
    std::string execution_mode;
    bool success = false;
    bool timed_out = false;
    VelmoraBenchmarkMachine machine;
    VelmoraBenchmarkProtocol protocol;
    VelmoraBenchmarkMetrics metrics;
    VelmoraBenchmarkEnvironment environment;
    VelmoraBenchmarkProvenance provenance;

    // The value road: the object's keys are taken in ascending byte order, so
    // of several faults the first key's is reported; missing keys come last.
    static Result<VelmoraBenchmarkHistoryEntry> from_value(const json& value);
    bool operator==(const VelmoraBenchmarkHistoryEntry&) const = default;
};

// The text road: exactly one entry, white space around it allowed. Syntax
// faults and repeated keys are the strict reader's, with line and column.
Result<VelmoraBenchmarkHistoryEntry> parse_history_entry_line(std::string_view line);

// The same road into an entry the caller keeps from line to line, so its
// texts keep their storage: false when the line is not an entry (`entry` is
// then left in no useful state).
bool read_history_entry_line(std::string_view line, VelmoraBenchmarkHistoryEntry& entry);

// The quick road for a line in the form `write_history_entry_json` gives:
// true when the line is in that form, read into `entry` as
// `read_history_entry_line` reads it, its texts checked UTF-8 on the way.
// False says nothing of the line, which then takes the road above.
bool read_written_history_line(std::string_view line, VelmoraBenchmarkHistoryEntry& entry);

// The import's `entries` value: an array of entries, all or nothing.
Result<std::vector<VelmoraBenchmarkHistoryEntry>> history_entries_from_json(const json& value);

} // namespace kelvanor
