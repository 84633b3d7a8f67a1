/*
 * Checks how a contribution document is read into typed members. One test compares the read record
 * with the JSON the builder made; the other swaps single members for values of another JSON type
 * and expects a flag that does not hold or an absent optional.
 */
#include "commons/commons_contribution_record.hpp"

#include "commons/commons_fixtures_test.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(CommonsContributionRecord, ReadsTheContributionTheBackendBuilds) {
    const BuiltContribution built = test::commons_contribution();
    const json& document = built.document;
    const CommonsContributionRecord read = read_commons_contribution(document);
    EXPECT_EQ(read.contract_version, document["contract_version"]);
    EXPECT_EQ(read.contribution_id, document["contribution_id"]);
    EXPECT_EQ(read.pseudonym, test::kPseudonym);
    EXPECT_EQ(read.observation_sha256, built.observation_sha256);
    // ASSERT ends the test on a wrong count, because all_of answers true for an empty list and the
    // next check would then pass on nothing.
    ASSERT_EQ(read.flags.size(), 4u);
    EXPECT_TRUE(std::ranges::all_of(read.flags, &JsonFlag::holds));
    EXPECT_EQ(read.standard_prompt_sha256,
              document["observation"]["protocol"]["standard_prompt_sha256"]);
    EXPECT_EQ(read.integrity_digest, document["integrity"]["digest"]);
}

// A claim of proof or of an included prompt spelled in another type is not
// a denial of it, and a digest wrapped in an array is no digest.
TEST(CommonsContributionRecord, TwinsOfAWrittenMemberReadApart) {
    const json written = test::commons_contribution().document;
    for (const char* pointer : {"/proof/field_test_proof", "/proof/community_verified",
                                "/observation/protocol/prompt_included"}) {
        for (const json& twin : {json("false"), json(0), json(nullptr)}) {
            // A fresh copy for each twin keeps one member wrong at a time, so a failed flag can be
            // traced to the pointer and twin printed.
            json document = written;
            document[json::json_pointer(pointer)] = twin;
            EXPECT_FALSE(
                std::ranges::all_of(read_commons_contribution(document).flags, &JsonFlag::holds))
                << pointer << " " << twin;
        }
    }
    json document = written;
    document["proof"]["observation_sha256"] = json::array({written["proof"]["observation_sha256"]});
    // With an array in place of the contributor object, the pseudonym reads as absent instead of
    // the read throwing.
    document["contributor"] = json::array({test::kPseudonym});
    const CommonsContributionRecord read = read_commons_contribution(document);
    EXPECT_EQ(read.observation_sha256, std::nullopt);
    EXPECT_EQ(read.pseudonym, std::nullopt);
}

} // namespace
} // namespace kelvanor
