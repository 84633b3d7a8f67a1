#pragma once
// A capability passport as the export check reads it. The page builds and
// seals the passport; it is read here once, and the check then works on
// these values alone. A member of the wrong type reads as absent: every check
// asks for one exact value, so both refuse alike.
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
    std::optional<std::string> integrity_algorithm;
    std::optional<std::string> integrity_canonicalization;
    std::optional<std::string> integrity_verification_semantics;
    std::optional<std::string> integrity_digest; // as stored, any case
    // The assurances it must not claim, then the privacy promises it must
    // make, in the order the check tests them.
    std::vector<JsonFlag> flags;
};

PassportRecord read_passport(const json& passport);

} // namespace kelvanor
