/*
 * Copies the served members out of the snapshot in one pass, some from its top level and the rest
 * from inside its passport, so the caller may move the fields away while the snapshot stays
 * intact.
 */
#include "mcp/bridge_served_record.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

BridgeServedRecord read_bridge_served(const json& snapshot) {
    // Only absence gives []. A present value of another type, such as {}, is copied as it stands,
    // so users of the lists must check the type before counting.
    const auto list = [&snapshot](std::string_view key) {
        const json* found = find_json_member(snapshot, key);
        return found ? *found : json::array();
    };
    const json* passport = find_json_member(snapshot, "passport");
    // Guards against a missing passport, so the fields below need no check of their own.
    const auto from_passport = [passport](std::string_view pointer) {
        return passport ? json_copy_or_null(*passport, pointer) : json(nullptr);
    };
    // Designated initialisers must follow the declaration order of the struct.
    return {
        .generated_at = json_copy_or_null(snapshot, "/generated_at"),
        .permissions = json_copy_or_null(snapshot, "/permissions"),
        .privacy = json_copy_or_null(snapshot, "/privacy"),
        .recommendation = json_copy_or_null(snapshot, "/recommendation"),
        .drelmont = json_copy_or_null(snapshot, "/drelmont"),
        .installed_models = list("installed_models"),
        .benchmark_proofs = list("benchmark_proofs"),
        .passport = passport ? *passport : json(nullptr),
        .passport_sha256 = from_passport("/integrity/digest"),
        .machine = from_passport("/machine"),
        .machine_provenance = from_passport("/machine_provenance"),
        .app_version = from_passport("/binding/app_version"),
        .build_id = from_passport("/binding/build_id"),
        .os = from_passport("/binding/os"),
        .hardware_doctor = from_passport("/hardware_doctor"),
        .runtime_readiness = from_passport("/runtime_readiness"),
        .model_autopilot = from_passport("/model_autopilot"),
    };
}

} // namespace kelvanor
