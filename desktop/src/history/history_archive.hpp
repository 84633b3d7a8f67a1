#pragma once
// The long benchmark history: one append-only file of JSON lines in the
// application-data folder, read as a stream. What was read is kept (counts,
// ids, the newest entries) with the file's identity and length, so each
// import and list reads only the lines appended since; a file replaced,
// shortened or rewritten outside the program is read whole again. One lock
// per process (`HistoryArchiveLock`) guards the file and that state; the
// clear takes it only after its dialog is answered.
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"
#include "history/history_entry.hpp"
#include "platform/app_handle.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kHistoryFileName = "velmora-benchmark-history-v1.jsonl";
// A longer line (a valid entry is at most 32,768 bytes, plus a carriage
// return) is counted invalid while it is read, never held whole.
inline constexpr std::size_t kHistoryLineMaxBytes = 32'770;

struct HistoryScanState;

// The archive's lock and what was last read of the file. The composition
// holds one for the process; a test builds its own.
class HistoryArchiveLock {
  public:
    HistoryArchiveLock();
    ~HistoryArchiveLock();
    HistoryArchiveLock(const HistoryArchiveLock&) = delete;
    HistoryArchiveLock& operator=(const HistoryArchiveLock&) = delete;

    PoisoningLock<HistoryScanState>& lock();

  private:
    std::unique_ptr<PoisoningLock<HistoryScanState>> lock_;
};

struct VelmoraBenchmarkHistoryStatus {
    std::uint64_t total = 0;
    std::uint64_t imported = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t invalid_entries = 0;
};

struct VelmoraBenchmarkHistoryPage {
    std::uint64_t total = 0;
    std::uint64_t invalid_entries = 0;
    std::vector<VelmoraBenchmarkHistoryEntry> entries; // oldest first
};

// Compact, keys in the records' declared order.
std::string serialize_history_status(const VelmoraBenchmarkHistoryStatus& status);
std::string serialize_history_page(const VelmoraBenchmarkHistoryPage& page);

// The file's path; creates the application-data folder.
Result<std::filesystem::path> velmora_history_path(const AppHandle& app);
// Removes the file when it is there.
Result<void> remove_velmora_history_file(const std::filesystem::path& path);

// null: 80; 0: 1; 200 and more: 200.
std::size_t effective_history_limit(std::optional<std::uint64_t> limit);

// Appends the entries whose ids the file does not hold yet, all through one
// open file and one flush. The first entry that fails its check refuses the
// whole import before anything is written.
Result<VelmoraBenchmarkHistoryStatus>
import_velmora_benchmark_history(const AppHandle& app, HistoryArchiveLock& archive,
                                 const std::vector<VelmoraBenchmarkHistoryEntry>& entries);

// The last `limit` valid entries in file order, with counts over the file.
Result<VelmoraBenchmarkHistoryPage>
list_velmora_benchmark_history(const AppHandle& app, HistoryArchiveLock& archive,
                               std::optional<std::uint64_t> limit);

// Asks in a native dialog, then removes the file.
Result<VelmoraBenchmarkHistoryStatus> clear_velmora_benchmark_history(const AppHandle& app,
                                                                      HistoryArchiveLock& archive);

} // namespace kelvanor
