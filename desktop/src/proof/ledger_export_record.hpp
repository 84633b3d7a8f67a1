#pragma once
// The evidence ledger as a proof export reads it: the few members the export
// checks and repeats, read once. The ledger's own contract is checked by the
// evidence folder on the document itself; this holds only what the bundle
// states about it. A member of the wrong type reads as absent.
#include "core/json_reader.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace kelvanor {

struct LedgerExportRecord {
    std::optional<std::string> schema;
    std::optional<std::string> head_digest;
    std::optional<std::string> integrity_digest;
    std::optional<std::size_t> entries; // counted when `entries` is an array
};

LedgerExportRecord read_ledger_for_export(const json& ledger);

} // namespace kelvanor
