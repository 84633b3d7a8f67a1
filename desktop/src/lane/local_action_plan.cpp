/*
 * Turns a stored plan into a flat record of optionals, taking the limit and the free space before
 * the target so that a plan without a usable target still yields both.
 */
#include "lane/local_action_plan.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

LocalActionPlanRecord read_local_action_plan(const json& plan) {
    LocalActionPlanRecord read;
    read.timeout_seconds = json_whole_count(find_json_pointer(plan, "/limits/timeout_seconds"));
    // Integers pass as well as fractions, so 10 reads as 10.0, while the text "10.5" leaves the
    // member empty.
    if (const json* free = find_json_pointer(plan, "/preflight/required_free_gb");
        free && free->is_number())
        read.required_free_gb = free->get<double>();
    const json* target = find_json_member(plan, "target");
    if (!target || !target->is_object())
        return read;
    read.target = target;
    read.model = json_optional_text(find_json_member(*target, "model"));
    read.runtime = json_optional_text(find_json_member(*target, "runtime"));
    read.filename = json_optional_text(find_json_member(*target, "filename"));
    read.destination = json_optional_text(find_json_member(*target, "destination"));
    read.content_sha256 = json_optional_text(find_json_member(*target, "content_sha256"));
    return read;
}

} // namespace kelvanor
