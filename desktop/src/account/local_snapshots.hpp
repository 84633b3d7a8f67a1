#pragma once
// Saved diagnoses of this PC: "snapshots.json" in the application-data
// folder, a bare array of records, newest first, at most 25. The backend
// stores the compatibility verdict and the benchmark as the page sent them
// and never looks inside.
#include "machine/machine_scan.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelvanor {

inline constexpr std::size_t kMaxLocalSnapshots = 25;

struct LocalSnapshot {
    std::string id; // "snapshot-" + the milliseconds it was made at
    std::uint64_t saved_at_ms = 0;
    MachineScan scan;
    json compatibility; // null when none
    json benchmark;     // null when none
};

std::filesystem::path local_snapshots_path(const std::filesystem::path& data_dir);

// The stored array; an absent file is an empty list. A file that is not an
// array of valid records is refused whole and left as it is.
Result<std::vector<LocalSnapshot>> list_local_snapshots(const std::filesystem::path& data_dir);

// Replaces the whole file.
Result<void> write_local_snapshots(const std::filesystem::path& data_dir,
                                   const std::vector<LocalSnapshot>& snapshots);

// Puts a new record first and keeps the 25 newest. `clock` is read once for
// the id and once for the saving time.
Result<LocalSnapshot> save_local_snapshot(const std::filesystem::path& data_dir, MachineScan scan,
                                          json compatibility, json benchmark,
                                          const std::function<std::uint64_t()>& clock);

// Removes every record whose id is `snapshot_id` trimmed; the list left.
Result<std::vector<LocalSnapshot>> delete_local_snapshot(const std::filesystem::path& data_dir,
                                                         std::string_view snapshot_id);

// Writes an empty list without reading the old file, so it also replaces
// one that cannot be read.
Result<std::vector<LocalSnapshot>> clear_local_snapshots(const std::filesystem::path& data_dir);

// Compact text of one record and of a list, members in declared order.
std::string serialize_local_snapshot(const LocalSnapshot& snapshot);
std::string serialize_local_snapshots(const std::vector<LocalSnapshot>& snapshots);

} // namespace kelvanor
