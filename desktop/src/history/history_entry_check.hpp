#pragma once
// What the archive may hold, and the one JSON text of an entry: a history
// line, an entry of the list's answer, and the measure of the size rule.
#include "history/history_entry.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kHistoryEntrySchema =
    "kelvanor.velmora_benchmark_history_entry.v1";
inline constexpr std::size_t kHistoryEntryMaxBytes = 32'768;

// At most `cap` UTF-8 bytes and no control character (U+0000-001F,
// U+007F-009F).
bool check_history_text(std::string_view text, std::size_t cap);

// Nothing when the entry passes; else the message of the first failing group
// (schema, id, contract, metrics, privacy boundary, metadata, size).
Result<void> validate_velmora_history_entry(const VelmoraBenchmarkHistoryEntry& entry);
// The same rules for an entry read from a text of `text_bytes` bytes: a text
// within the size limit is not written again only to be measured.
Result<void> validate_history_entry_read(const VelmoraBenchmarkHistoryEntry& entry,
                                         std::size_t text_bytes);

// Appends the compact text: every key in declared order, nested records as
// objects, an unknown offload as null, floats with a fraction (16.0).
void write_history_entry_json(const VelmoraBenchmarkHistoryEntry& entry, std::string& out);

} // namespace kelvanor
