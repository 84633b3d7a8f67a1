#pragma once
// A local action's plan as the decision, the execution and the receipt read
// it: the lane writes the plan when the client prepares an action, and reads
// it back here once. A member of the wrong type reads as absent, so each
// check words its own refusal.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

struct LocalActionPlanRecord {
    // The target when it is an object; it points into the plan, which must
    // outlive the record. The texts below are its members.
    const json* target = nullptr;
    std::optional<std::string> model;
    std::optional<std::string> runtime;
    std::optional<std::string> filename;
    std::optional<std::string> destination;
    std::optional<std::string> content_sha256;
    std::optional<std::uint64_t> timeout_seconds; // limits, a whole count only
    std::optional<double> required_free_gb;       // preflight, any number
};

LocalActionPlanRecord read_local_action_plan(const json& plan);

} // namespace kelvanor
