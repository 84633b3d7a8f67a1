#pragma once
// The workstack plan's own check. Every consumer of a plan (the router, the
// experiment compiler, the arena, the ledger) runs it first and passes its
// message on unchanged.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kWorkstackSchema = "kelvanor.workstack.v1";

// Nothing, or the first failing rule's message: schema, execution switched
// off, the plan-only policy, a 64-byte digest, then the digest itself.
Result<void> validate_workstack_document(const json& document);

} // namespace kelvanor
