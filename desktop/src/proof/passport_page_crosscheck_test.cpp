#include "mcp/passport_record.hpp"
#include "proof/passport_check.hpp"

#include "core/json_reader.hpp"
#include "platform/process.hpp"
#include "support/required_tools.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace kelvanor {
namespace {

// The passport the page's own builder makes (tests/page/support), sealed in
// the page under node: fractional, tiny and very large numbers must come out
// of both canonical texts alike for the export check to pass.
Result<json> page_built_passport() {
    const auto node = find_program("node");
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    if (!node || !root)
        return fail("node or the source folder is not available");
    ProcessCommand command;
    command.program = node->string();
    command.args = {std::string(root) + "/tests/page/support/passport-build.mjs"};
    auto output = TRY(run_process_with_timeout(command, std::chrono::seconds(60), "node"));
    if (output.exit_code != 0)
        return fail(output.stderr_bytes);
    return parse_json_strict(output.stdout_bytes);
}

TEST(PassportPageCrossCheck, PageBuiltPassportPassesAndAChangedMemberFails) {
    auto passport = page_built_passport();
    KELVANOR_SKIP_WITHOUT(passport ||
                              passport.error() != "node or the source folder is not available",
                          "node or the source folder");
    ASSERT_TRUE(passport.has_value()) << passport.error();
    ASSERT_TRUE(passport->at("benchmark_proofs").at(0).at("elapsed_ms").is_number_unsigned());
    ASSERT_TRUE(passport->at("benchmark_proofs").at(0).at("tokens_per_second").is_number_float());

    auto digest = check_passport_for_export(*passport);
    ASSERT_TRUE(digest.has_value()) << digest.error();
    EXPECT_EQ(*digest, passport->at("integrity").at("digest").get<std::string>());

    json changed = *passport;
    changed["machine"]["cpu"] = "Autre CPU";
    EXPECT_EQ(check_passport_for_export(changed).error(), "Checksum de l'instantane incoherent.");
}

// The page writes every member the export check reads: none may read as
// absent, and each flag holds the value the check asks of it.
TEST(PassportPageCrossCheck, TheRecordReadsEveryMemberThePageWrites) {
    auto passport = page_built_passport();
    KELVANOR_SKIP_WITHOUT(passport ||
                              passport.error() != "node or the source folder is not available",
                          "node or the source folder");
    ASSERT_TRUE(passport.has_value()) << passport.error();

    const PassportRecord read = read_passport(*passport);
    EXPECT_EQ(read.schema, "kelvanor.ai_capability_passport.v1");
    EXPECT_EQ(read.document_kind, "capability_snapshot");
    EXPECT_EQ(read.passport_version, "1.6.0");
    EXPECT_EQ(read.integrity_algorithm, "SHA-256");
    EXPECT_EQ(read.integrity_canonicalization, "recursive-key-sort-json-v1");
    EXPECT_EQ(read.integrity_verification_semantics, "coherence_not_provenance");
    EXPECT_EQ(read.integrity_digest, passport->at("integrity").at("digest"));
    ASSERT_EQ(read.flags.size(), 12u);
    for (const JsonFlag& flag : read.flags)
        EXPECT_EQ(flag.found, flag.expected) << flag.pointer;
}

} // namespace
} // namespace kelvanor
