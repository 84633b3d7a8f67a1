#pragma once
// The work card composer: one card of an observed board, a priority and an
// optional local context become a sealed, plan-only workstack plan. Nothing
// is started, written, called or stored; the context leaves only as a digest.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor {

struct CompileWorkCardRequest {
    std::string schema;
    json card;
    std::optional<std::string> local_context;
    std::optional<std::string> priority;

    static Result<CompileWorkCardRequest> from_value(const json& value);
};

// The sealed plan, or the first failing check's message. Every check runs
// before any digest is taken. `clock` gives `created_at_ms`.
Result<json> compile_work_card_core(const CompileWorkCardRequest& request,
                                    const std::function<std::uint64_t()>& clock);

// The compile result around the plan, members in their declared order and
// the plan's in byte order.
ordered_json work_card_compile_result(json plan);
std::string serialize_work_card_compile_result(json plan);

} // namespace kelvanor
