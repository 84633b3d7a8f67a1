#pragma once
// A Benchmark Commons contribution as its checks read it: the backend builds
// the contribution, exports it and keeps it in the registry; the structure
// check, the registry's entry check and the consent read it here once. A
// member of the wrong type reads as absent.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct CommonsContributionRecord {
    std::optional<std::string> contract_version;
    std::optional<std::string> contribution_id;
    std::optional<std::string> pseudonym;          // contributor.pseudonym
    std::optional<std::string> observation_sha256; // proof.observation_sha256
    // No proof claimed, no prompt included, in the order the structure
    // check tests them.
    std::vector<JsonFlag> flags;
    std::optional<std::string> standard_prompt_sha256; // observation.protocol's
    std::optional<std::string> integrity_digest;
};

CommonsContributionRecord read_commons_contribution(const json& contribution);

} // namespace kelvanor
