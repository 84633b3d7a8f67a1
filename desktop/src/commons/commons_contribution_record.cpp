/*
 * Reads the members of a contribution that its checks need into one record, each found by its JSON
 * pointer. It judges nothing: absent members stay empty for the caller to refuse.
 */
#include "commons/commons_contribution_record.hpp"

#include "core/json_pointer_lookup.hpp"

#include <array>

namespace kelvanor {
namespace {

// Each pointer is paired with the value it is expected to have; the order here is the order of the
// record's flags.
constexpr std::array<JsonFlagRule, 4> kContributionFlags{{
    {"/proof/field_test_proof", false},
    {"/proof/community_verified", false},
    {"/proof/leaderboard_eligible", false},
    {"/observation/protocol/prompt_included", false},
}};

} // namespace

CommonsContributionRecord read_commons_contribution(const json& contribution) {
    const auto text = [&contribution](std::string_view pointer) {
        return json_optional_text(find_json_pointer(contribution, pointer));
    };
    // Designated initializers must follow the order in which the struct declares its members.
    return {
        .contract_version = text("/contract_version"),
        .contribution_id = text("/contribution_id"),
        .pseudonym = text("/contributor/pseudonym"),
        .observation_sha256 = text("/proof/observation_sha256"),
        .flags = read_json_flags(contribution, kContributionFlags),
        .standard_prompt_sha256 = text("/observation/protocol/standard_prompt_sha256"),
        .integrity_digest = text("/integrity/digest"),
    };
}

} // namespace kelvanor
