/*
 * Tests the readers of server receipts and of the local revocation document. Well-formed input
 * comes from shared fixtures or from the real builder, and its values are compared one by one.
 * Altered copies then change one member's type at a time, or add a member, to show that the
 * readers keep strict types and exact member sets.
 */
#include "commons/commons_server_receipt_record.hpp"

#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_revocation.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Supplies the contribution id and digests that the receipt fixtures are made from.
json fixture_entry() {
    return test::commons_export_entry(test::commons_contribution().document);
}

TEST(CommonsServerReceiptRecord, ReadsBothReceiptsOfTheService) {
    const json entry = fixture_entry();
    // The time, 42 here and 43 for the revocation, is chosen by the test, so each value shows that
    // the reader took the time member of its own kind.
    const CommonsServerReceiptRecord accepted = read_commons_server_receipt(
        test::server_submission_receipt(entry, 42), CommonsServerReceiptKind::submission);
    EXPECT_TRUE(accepted.exact_members);
    EXPECT_EQ(accepted.status, "accepted");
    EXPECT_EQ(accepted.contribution_id, entry["contribution_id"].get<std::string>());
    EXPECT_EQ(accepted.document_sha256, entry["document_sha256"].get<std::string>());
    EXPECT_EQ(accepted.at_ms, 42u);
    // Passes only if the exact member set includes the cohort key beside the four promises.
    EXPECT_TRUE(accepted.verification.all(true));
    EXPECT_EQ(accepted.cohort_key, std::string(64, 'c'));
    EXPECT_TRUE(accepted.network_exact_members);
    EXPECT_EQ(accepted.network_received, true);
    EXPECT_TRUE(accepted.proof.all(false));
    // The count tells the kinds apart: seven privacy promises here, three for the revocation
    // below.
    EXPECT_EQ(accepted.privacy.values.size(), 7u);
    EXPECT_TRUE(accepted.privacy.all(false));
    EXPECT_TRUE(accepted.revocation.all(true));
    EXPECT_EQ(accepted.retention_maximum_days, 180u);
    EXPECT_TRUE(accepted.declaration.exact_members);
    EXPECT_EQ(accepted.declaration.digest, std::string(64, 'd'));

    const CommonsServerReceiptRecord revoked = read_commons_server_receipt(
        test::server_revocation_receipt(entry, 43), CommonsServerReceiptKind::revocation);
    EXPECT_TRUE(revoked.exact_members);
    EXPECT_EQ(revoked.reason, "authenticated_owner_request");
    EXPECT_EQ(revoked.at_ms, 43u);
    EXPECT_EQ(revoked.privacy.values.size(), 3u);
    EXPECT_TRUE(revoked.privacy.all(false));
    EXPECT_EQ(revoked.declaration.digest, std::string(64, 'e'));
    // The one kind's member set is the other's fault.
    EXPECT_FALSE(read_commons_server_receipt(test::server_revocation_receipt(entry),
                                             CommonsServerReceiptKind::submission)
                     .exact_members);
}

// A promise or a count spelled in another type, or a block that is no
// object, keeps nothing, though a loose reading could find its value.
TEST(CommonsServerReceiptRecord, HostileTwinsOfWrittenMembersReadApart) {
    const json written = test::server_submission_receipt(fixture_entry());
    // `pointer` names the member to replace, `twin` is its look-alike in another type, and `kept`
    // tells whether the record still holds the good value.
    struct Case {
        const char* pointer;
        json twin;
        bool (*kept)(const CommonsServerReceiptRecord&);
    };
    // Each twin resembles the original: the text "true" for true, 0 for false, 180.0 for 180, an
    // array around the cohort key. The -1 is an integer but lies below the range of an unsigned
    // count.
    const Case cases[] = {
        {"/verification/server_deduplicated", "true",
         [](const auto& r) { return r.verification.all(true); }},
        {"/proof", json::array({false, false, false}),
         [](const auto& r) { return r.proof.all(false); }},
        {"/privacy/raw_prompt_stored", 0, [](const auto& r) { return r.privacy.all(false); }},
        {"/retention/maximum_days", 180.0,
         [](const auto& r) { return r.retention_maximum_days == 180u; }},
        {"/accepted_at_ms", -1, [](const auto& r) { return r.at_ms.has_value(); }},
        {"/verification/cohort_key", json::array({std::string(64, 'c')}),
         [](const auto& r) { return r.cohort_key.has_value(); }},
    };
    for (const Case& c : cases) {
        // The unaltered receipt must pass the same predicate first; otherwise the refusal below
        // could come from a predicate that never holds.
        EXPECT_TRUE(
            c.kept(read_commons_server_receipt(written, CommonsServerReceiptKind::submission)))
            << c.pointer;
        // A fresh copy for each case, so that one alteration cannot hide the effect of the next.
        json twin = written;
        twin[json::json_pointer(c.pointer)] = c.twin;
        EXPECT_FALSE(
            c.kept(read_commons_server_receipt(twin, CommonsServerReceiptKind::submission)))
            << c.pointer << " " << c.twin;
    }
    // The seven expected promises are still present and false; the eighth member alone breaks
    // exactness.
    json extra = written;
    extra["privacy"]["ip_stored"] = false;
    EXPECT_FALSE(read_commons_server_receipt(extra, CommonsServerReceiptKind::submission)
                     .privacy.exact_members);
}

TEST(CommonsRevocationRecord, ReadsTheDocumentTheBackendWritesAndNotItsTwins) {
    // Uses the real builder, so a member renamed there but not in the reader fails this test.
    const json written = build_commons_revocation("bc-" + std::string(24, 'a'),
                                                  std::string(64, 'b'), std::string(64, 'c'), 7)
                             .value();
    const CommonsRevocationRecord read = read_commons_revocation(written);
    EXPECT_EQ(read.contribution_id, "bc-" + std::string(24, 'a'));
    EXPECT_EQ(read.document_sha256, std::string(64, 'c'));
    EXPECT_EQ(read.revoked_at_ms, 7u);
    EXPECT_EQ(read.reason, "local_owner_request");
    EXPECT_EQ(read.network_sent, false);

    // The JSON library finds 7.0 equal to 7, so a check by comparison would accept this twin; the
    // reader must report it as absent.
    json twin = written;
    twin["network_sent"] = "false";
    twin["revoked_at_ms"] = 7.0;
    const CommonsRevocationRecord twin_read = read_commons_revocation(twin);
    EXPECT_EQ(twin_read.network_sent, std::nullopt);
    EXPECT_EQ(twin_read.revoked_at_ms, std::nullopt);
}

} // namespace
} // namespace kelvanor
