/*
 * Checks how a withdrawal reply is read, without any network: replies are built as JSON, passed
 * through text and the strict parser, and given to read_commons_revoke_reply.
 */
#include "commons/commons_network_lane.hpp"

#include "commons/commons_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The service's answer as it arrives on the wire, its receipt the fixture's.
json service_reply(const json& members) {
    json reply = members;
    reply["receipt"] = test::server_revocation_receipt(
        test::commons_export_entry(test::commons_contribution().document));
    return parse_json_strict(reply.dump()).value();
}

TEST(CommonsRevokeReply, ReadsTheServiceAnswer) {
    const json answer = service_reply({{"revoked", true}, {"duplicate", true}});
    // `answer` is a named variable because the receipt points into it. The calls on temporaries
    // elsewhere use only copied values or compare the pointer with null.
    const CommonsRevokeReply read = read_commons_revoke_reply(answer);
    EXPECT_TRUE(read.revoked);
    ASSERT_NE(read.receipt, nullptr);
    EXPECT_EQ(*read.receipt, answer["receipt"]);
    EXPECT_EQ(read.duplicate, json(true));
    EXPECT_EQ(read_commons_revoke_reply(service_reply({{"revoked", true}})).duplicate, json(false));
}

// Only the boolean true confirms; a duplicate flag is kept as written.
TEST(CommonsRevokeReply, HostileTwinsDoNotConfirm) {
    // Each value resembles a yes, or is null, yet none is the boolean true.
    for (const json& twin : {json("true"), json(1), json::array({true}), json(nullptr)})
        EXPECT_FALSE(read_commons_revoke_reply(service_reply({{"revoked", twin}})).revoked) << twin;
    // The top level is an array here, so no member is found and the receipt stays null.
    const json listed = json::array({{"revoked", true}});
    EXPECT_FALSE(read_commons_revoke_reply(listed).revoked);
    EXPECT_EQ(read_commons_revoke_reply(listed).receipt, nullptr);
    EXPECT_EQ(read_commons_revoke_reply(service_reply({{"revoked", true}, {"duplicate", "no"}}))
                  .duplicate,
              json("no"));
}

} // namespace
} // namespace kelvanor
