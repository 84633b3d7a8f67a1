#pragma once
// What the capability bridge serves from a snapshot it has validated: the
// members its tools and resources hand back, each copied as the page wrote
// it, read once per answer. A member the page left out reads as null, the
// two lists as empty.
#include "core/json_reader.hpp"

namespace kelvanor {

struct BridgeServedRecord {
    json generated_at;
    json permissions;
    json privacy;
    json recommendation;
    json drelmont;
    json installed_models; // as written (any type); an empty array when absent
    json benchmark_proofs; // as written (any type); an empty array when absent
    json passport;
    // From the passport.
    json passport_sha256; // its integrity digest
    json machine;
    json machine_provenance;
    json app_version; // its binding's
    json build_id;
    json os;
    json hardware_doctor;
    json runtime_readiness;
    json model_autopilot;
};

BridgeServedRecord read_bridge_served(const json& snapshot);

} // namespace kelvanor
