#include "commons/commons_export_entry_record.hpp"

#include "commons/commons_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::kNow;

TEST(CommonsExportEntryRecord, ReadsAnActiveAndARevokedEntry) {
    const json active = test::commons_export_entry(test::commons_contribution().document);
    const CommonsExportEntryRecord read = read_commons_export_entry(active);
    EXPECT_EQ(read.contribution_id, active["contribution_id"]);
    EXPECT_EQ(read.document_sha256, active["document_sha256"]);
    EXPECT_EQ(read.destination, "app_data");
    EXPECT_EQ(read.exported_at_ms, kNow);
    EXPECT_EQ(read.file_deleted, false);
    EXPECT_EQ(read.contribution, &active["contribution"]);
    EXPECT_EQ(read.export_receipt, &active["export_receipt"]);
    // Written as null: not revoked, nothing from the maker's service.
    EXPECT_FALSE(read.revoked);
    EXPECT_EQ(read.revocation_receipt, nullptr);
    EXPECT_EQ(read.server_submission_receipt, nullptr);
    EXPECT_TRUE(read.server_submitted_at_ms.is_null());

    const json revoked = test::revoked_entry(active, kNow + 5);
    const CommonsExportEntryRecord gone = read_commons_export_entry(revoked);
    EXPECT_TRUE(gone.revoked);
    EXPECT_EQ(gone.revoked_at_ms, kNow + 5);
    EXPECT_EQ(gone.revocation_filename, revoked["revocation_filename"]);
    EXPECT_EQ(gone.revocation_receipt, &revoked["revocation_receipt"]);
}

// The check tells a member written as null from one left out where the
// registry does (the contribution, the export receipt), and reads a time
// only from a whole number: each twin must read apart from what it copies.
TEST(CommonsExportEntryRecord, TwinsOfAWrittenMemberReadApart) {
    json entry = test::commons_export_entry(test::commons_contribution().document);
    entry["contribution"] = nullptr;
    entry["exported_at_ms"] = static_cast<double>(kNow);
    entry["file_deleted"] = "false";
    entry["revoked_at_ms"] = -1;
    entry["server_submission_receipt"] = json::object();
    const CommonsExportEntryRecord read = read_commons_export_entry(entry);
    ASSERT_NE(read.contribution, nullptr); // present, though null
    EXPECT_TRUE(read.contribution->is_null());
    EXPECT_EQ(read.exported_at_ms, std::nullopt);
    EXPECT_EQ(read.file_deleted, std::nullopt);
    EXPECT_TRUE(read.revoked); // not null, though no time
    EXPECT_EQ(read.revoked_at_ms, std::nullopt);
    EXPECT_NE(read.server_submission_receipt, nullptr);

    entry.erase("contribution");
    entry.erase("export_receipt");
    const CommonsExportEntryRecord left_out = read_commons_export_entry(entry);
    EXPECT_EQ(left_out.contribution, nullptr);
    EXPECT_EQ(left_out.export_receipt, nullptr);
}

} // namespace
} // namespace kelvanor
