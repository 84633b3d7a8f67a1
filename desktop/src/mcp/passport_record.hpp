#pragma once
// A capability passport as its checks read it. The page builds and seals the
// passport; the capability bridge serves it and the proof export signs it,
// and both read it here once, then work on these values alone. A member of
// the wrong type reads as absent: every check asks for one exact value, so
// both refuse alike.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct PassportRecord {
    std::optional<std::string> schema;
    std::optional<std::string> document_kind;
    std::optional<std::string> passport_version;
    std::optional<std::string> assurance_level;
    std::optional<std::string> assurance_producer_layer;
    std::optional<std::string> assurance_digest_generated_by;
    std::optional<std::string> integrity_algorithm;
    std::optional<std::string> integrity_canonicalization;
    std::optional<std::string> integrity_verification_semantics;
    std::optional<std::string> integrity_digest; // as stored, any case
    // The assurances it must not claim, then the privacy promises it must
    // make, in the order the export check tests them.
    std::vector<JsonFlag> flags;
    // The same assurances, then the portable unsigned form it must state, in
    // the order the bridge tests them.
    std::vector<JsonFlag> bridge_flags;
};

PassportRecord read_passport(const json& passport);

} // namespace kelvanor
