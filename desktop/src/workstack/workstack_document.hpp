#pragma once
// The workstack plan's own check. Every consumer of a plan (the router, the
// experiment compiler, the arena, the ledger) runs it first and passes its
// message on unchanged.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kWorkstackSchema = "kelvanor.workstack.v1";

// The members the check reads, read once; a member of the wrong type reads
// as absent.
struct WorkstackDocumentRecord {
    std::optional<std::string> schema;
    std::optional<bool> execution_enabled;
    std::vector<JsonFlag> policy;      // the plan-only policy's seven flags
    std::optional<std::string> digest; // integrity.digest
};

WorkstackDocumentRecord read_workstack_document(const json& document);

// Nothing, or the first failing rule's message: schema, execution switched
// off, the plan-only policy, a 64-byte digest, then the digest itself.
Result<void> validate_workstack_document(const json& document);

} // namespace kelvanor
