#include "proof/ledger_export_record.hpp"

#include "evidence/ledger_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::ledger_with_entries;

TEST(LedgerExportRecord, ReadsTheLedgerTheBackendWrites) {
    const json ledger = ledger_with_entries(3);
    const LedgerExportRecord read = read_ledger_for_export(ledger);

    EXPECT_EQ(read.schema, "kelvanor.evidence_ledger.v2");
    EXPECT_EQ(read.head_digest, ledger["entries"][2]["integrity"]["digest"]);
    EXPECT_EQ(read.integrity_digest, ledger["integrity"]["digest"]);
    EXPECT_EQ(read.entries, 3u);

    // A fresh ledger has no head yet: null reads as none, and its empty
    // entries still count as zero, not as absent.
    const LedgerExportRecord fresh = read_ledger_for_export(ledger_with_entries(0));
    EXPECT_EQ(fresh.head_digest, std::nullopt);
    EXPECT_EQ(fresh.entries, 0u);
}

// The bundle repeats these members and compares them with its references:
// a value that only looks like the right one must read as absent, so that a
// count of 3 or an object of three members never passes for three entries.
TEST(LedgerExportRecord, AMemberOfAnotherTypeReadsAsAbsent) {
    const json written = ledger_with_entries(3);
    using Present = bool (*)(const LedgerExportRecord&);
    struct Case {
        const char* pointer;
        json value;
        Present present;
    };
    const Present entries = [](const LedgerExportRecord& r) { return r.entries.has_value(); };
    const Present head = [](const LedgerExportRecord& r) { return r.head_digest.has_value(); };
    const Present schema = [](const LedgerExportRecord& r) { return r.schema.has_value(); };
    const Present digest = [](const LedgerExportRecord& r) {
        return r.integrity_digest.has_value();
    };
    const Case cases[] = {
        {"/entries", json{{"0", 1}, {"1", 2}, {"2", 3}}, entries},
        {"/entries", 3, entries},
        {"/head_digest", json::array({written["head_digest"]}), head},
        {"/schema", json::array({"kelvanor.evidence_ledger.v2"}), schema},
        {"/integrity/digest", json{{"digest", written["integrity"]["digest"]}}, digest},
    };
    for (const Case& c : cases) {
        json ledger = written;
        ledger[json::json_pointer(c.pointer)] = c.value;
        EXPECT_TRUE(c.present(read_ledger_for_export(written))) << c.pointer;
        EXPECT_FALSE(c.present(read_ledger_for_export(ledger))) << c.pointer << " " << c.value;
    }
}

} // namespace
} // namespace kelvanor
