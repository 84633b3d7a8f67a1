/*
 * Builds receipts with the real builder and checks how they read back, first as written for both
 * actions, then with members replaced by values of another type. The second part shows that a
 * wrong type reads as absent or as a broken promise and is not converted.
 */
#include "commons/commons_receipt_record.hpp"

#include "commons/commons_receipt.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// A fixed valid receipt for the given action; if the build fails, the test records it and goes on
// with a null document.
json built_receipt(const std::string& action) {
    auto receipt = build_commons_receipt({action, "bc-" + std::string(24, '1'),
                                          std::string(64, '2'), std::string(64, '3'), "downloads",
                                          "bc-export.json", 1'765'000'000'000, false});
    EXPECT_TRUE(receipt.has_value()) << receipt.error();
    return receipt.value_or(json());
}

TEST(CommonsReceiptRecord, ReadsTheReceiptTheBackendWrites) {
    for (const char* action : {"export", "revoke"}) {
        const CommonsReceiptRecord read = read_commons_receipt(built_receipt(action));
        EXPECT_EQ(read.action, action);
        EXPECT_EQ(read.contribution_id, "bc-" + std::string(24, '1'));
        EXPECT_EQ(read.observation_sha256, std::string(64, '2'));
        EXPECT_EQ(read.document_sha256, std::string(64, '3'));
        EXPECT_TRUE(read.file_present);
        EXPECT_EQ(read.file_destination, "downloads");
        EXPECT_EQ(read.file_filename, "bc-export.json");
        // The count matters: all_of holds on an empty list, so the next check alone would pass if
        // no flag were read.
        ASSERT_EQ(read.flags.size(), 5u);
        EXPECT_TRUE(std::ranges::all_of(read.flags, &JsonFlag::holds));
        EXPECT_EQ(read.decision_status, std::string(action) == "export"
                                            ? "explicitly_approved_in_native_ui"
                                            : "explicitly_revoked_in_native_ui");
    }
}

// A promise spelled in another type is not kept, and a file block that is
// no object binds no file, even when its members could be found by index.
TEST(CommonsReceiptRecord, TwinsOfAWrittenMemberReadApart) {
    const json written = built_receipt("export");
    struct Case {
        const char* pointer;
        json twin;
    };
    for (const Case& c :
         {Case{"/network/sent", "false"}, Case{"/network/sent", 0},
          Case{"/proof/community_verified", nullptr}, Case{"/human_decision/native_ui", "true"},
          Case{"/network", json::array({false})}}) {
        // Each case starts from a fresh copy, so exactly one member is wrong at a time.
        json receipt = written;
        receipt[json::json_pointer(c.pointer)] = c.twin;
        EXPECT_FALSE(std::ranges::all_of(read_commons_receipt(receipt).flags, &JsonFlag::holds))
            << c.pointer << " " << c.twin;
    }
    json receipt = written;
    // The array holds the same destination and filename, at indexes 0 and 1, and neither may be
    // taken for the named member.
    receipt["file"] = json::array({"downloads", "bc-export.json"});
    receipt["action"] = json::array({"export"});
    const CommonsReceiptRecord read = read_commons_receipt(receipt);
    EXPECT_FALSE(read.file_present);
    EXPECT_EQ(read.file_destination, std::nullopt);
    EXPECT_EQ(read.action, std::nullopt);
}

} // namespace
} // namespace kelvanor
