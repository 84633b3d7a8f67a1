#include "mcp/passport_record.hpp"

#include "mcp/bridge_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The passport the page builds and seals, as the bridge receives it: every
// member both checks read is there, and each flag holds the value its check
// asks of it.
TEST(PassportRecord, ReadsThePassportThePageBuildsForBothChecks) {
    const json passport = test::bridge_passport();
    const PassportRecord read = read_passport(passport);
    EXPECT_EQ(read.schema, "kelvanor.ai_capability_passport.v1");
    EXPECT_EQ(read.document_kind, "capability_snapshot");
    EXPECT_EQ(read.passport_version, "1.6.0");
    EXPECT_EQ(read.assurance_level, "self_consistency_only");
    EXPECT_EQ(read.assurance_producer_layer, "shell_webview");
    EXPECT_EQ(read.assurance_digest_generated_by, "web_crypto_sha256");
    EXPECT_EQ(read.integrity_algorithm, "SHA-256");
    EXPECT_EQ(read.integrity_canonicalization, "recursive-key-sort-json-v1");
    EXPECT_EQ(read.integrity_verification_semantics, "coherence_not_provenance");
    EXPECT_EQ(read.integrity_digest, passport.at("integrity").at("digest"));
    ASSERT_EQ(read.flags.size(), 12u);
    for (const JsonFlag& flag : read.flags)
        EXPECT_TRUE(flag.holds()) << flag.pointer;
    ASSERT_EQ(read.bridge_flags.size(), 7u);
    for (const JsonFlag& flag : read.bridge_flags)
        EXPECT_TRUE(flag.holds()) << flag.pointer;
    EXPECT_EQ(read.bridge_flags.back().pointer, "/assurance/portable_unsigned_json");
}

// A claim spelled in another type is neither made nor denied: the bridge's
// check must see it as not holding, and the same member written as the page
// writes it must hold.
TEST(PassportRecord, AClaimOfAnotherTypeDoesNotHold) {
    struct Case {
        const char* pointer;
        json twin;
    };
    const Case cases[] = {
        {"/assurance/backend_rederived", "false"},  {"/assurance/backend_rederived", 0},
        {"/integrity/identity_signature", nullptr}, {"/assurance/portable_unsigned_json", "true"},
        {"/assurance/portable_unsigned_json", 1},
    };
    for (const Case& c : cases) {
        json passport = test::bridge_passport();
        const json control = passport.at(json::json_pointer(c.pointer));
        passport[json::json_pointer(c.pointer)] = c.twin;
        const auto holds = [&c](const PassportRecord& read) {
            for (const JsonFlag& flag : read.bridge_flags)
                if (flag.pointer == c.pointer)
                    return flag.holds();
            return false;
        };
        EXPECT_FALSE(holds(read_passport(passport))) << c.pointer << " " << c.twin;
        passport[json::json_pointer(c.pointer)] = control;
        EXPECT_TRUE(holds(read_passport(passport))) << c.pointer;
    }
    // A level of another type is no level: it must not compare equal.
    json passport = test::bridge_passport();
    passport["assurance"]["level"] = json::array({"self_consistency_only"});
    EXPECT_EQ(read_passport(passport).assurance_level, std::nullopt);
}

} // namespace
} // namespace kelvanor
