#pragma once
// The Benchmark Commons registry's own members as its check and its readers
// read them: the local pseudonym and the two lists. The exports are read one
// by one by their own reader. A member of the wrong type reads as absent;
// the lists point into the registry, which must outlive the record.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

struct CommonsRegistryRecord {
    std::optional<std::string> contract_version;
    bool pseudonym_present = false; // the member, of any type
    std::optional<std::string> pseudonym;
    // Commons times only.
    std::optional<std::uint64_t> pseudonym_issued_at_ms;
    std::optional<std::uint64_t> pseudonym_expires_at_ms;
    std::optional<std::uint64_t> rotation_days;
    const json* exports = nullptr;     // when an array
    const json* revocations = nullptr; // when an array
};

CommonsRegistryRecord read_commons_registry_record(const json& registry);

} // namespace kelvanor
