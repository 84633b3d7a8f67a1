#pragma once
// A workstack plan as its own check reads it: the composer writes the plan,
// and every consumer checks it first; the members the check asks about are
// read here once. A member of the wrong type reads as absent.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct WorkstackDocumentRecord {
    std::optional<std::string> schema;
    std::optional<bool> execution_enabled;
    std::vector<JsonFlag> policy;      // the plan-only policy's seven flags
    std::optional<std::string> digest; // integrity.digest
};

WorkstackDocumentRecord read_workstack_document(const json& document);

} // namespace kelvanor
