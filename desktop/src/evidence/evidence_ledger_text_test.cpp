#include "evidence/evidence_ledger_text.hpp"

#include "evidence/ledger_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::chained_entry;
using test::ledger_with_entries;

std::string whole(const json& ledger, LedgerLayout layout = LedgerLayout::stored) {
    return ledger.dump(layout == LedgerLayout::stored ? 2 : -1, ' ', false,
                       json::error_handler_t::strict);
}

constexpr LedgerLayout kLayouts[] = {LedgerLayout::stored, LedgerLayout::compact};

// `ledger` with one more chained entry, its head and times moved on.
json grown(json ledger) {
    json& entries = ledger["entries"];
    const json previous = entries.empty() || !entries.back().contains("integrity")
                              ? json(nullptr)
                              : entries.back().at("integrity").at("digest");
    json entry = chained_entry(entries.size() + 1, previous);
    entry["evidence"]["claims"]["note"] = "ligne é\t\"citée\"\n\u2028 \x01";
    ledger["head_digest"] = entry["integrity"]["digest"];
    entries.push_back(std::move(entry));
    ledger["updated_at_ms"] = 5000 + entries.size();
    ledger["verification"]["entries_verified"] = entries.size();
    return ledger;
}

// Laid out whole or grown one entry at a time, the text is the bytes the
// whole layout produces, for every shape of ledger the file may hold, as the
// file stores it and as a reply carries it.
TEST(EvidenceLedgerText, SameBytesAsTheWholeWrite) {
    json before_and_after = ledger_with_entries(2);
    before_and_after["aa_note"] = {{"kept", true}, {"list", {1, 2.5, "é"}}};
    before_and_after["zz_note"] = json::array();
    json only_entries = {{"entries", json::array({{{"n", 1}}})}};
    json empty_entry = {
        {"a", json::object()}, {"entries", json::array({json::object()})}, {"z", nullptr}};
    struct Case {
        const char* name;
        json ledger;
    };
    const Case cases[] = {
        {"no entries", ledger_with_entries(0)},
        {"one entry", ledger_with_entries(1)},
        {"several entries", ledger_with_entries(4)},
        {"members the ledger does not name", before_and_after},
        {"nothing around the entries", only_entries},
        {"empty members and entries", empty_entry},
    };
    for (const LedgerLayout layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (layout == LedgerLayout::stored ? ", stored" : ", compact"));
            auto text = EvidenceLedgerText::of(c.ledger, layout);
            ASSERT_TRUE(text.has_value()) << text.error();
            EXPECT_EQ(text->text(), whole(c.ledger, layout));
            json ledger = c.ledger;
            for (int i = 0; i < 3; ++i) {
                ledger = grown(std::move(ledger));
                ASSERT_TRUE(text->append(ledger).has_value());
                EXPECT_EQ(text->text(), whole(ledger, layout)) << "after append " << i;
            }
        }
    }
}

// What the held text cannot stand for is laid out whole: a member before
// the entries changed (the first entry sets the creation time), an entry
// dropped, two entries added at once.
TEST(EvidenceLedgerText, LedgerThatDidNotJustGrowIsLaidOutWhole) {
    const json start = ledger_with_entries(3);
    json created = grown(start);
    created["created_at_ms"] = 1;
    json dropped = start;
    dropped["entries"].erase(dropped["entries"].size() - 1);
    json twice = grown(grown(start));
    for (const LedgerLayout layout : kLayouts) {
        for (const json* ledger : {&created, &dropped, &twice}) {
            auto text = EvidenceLedgerText::of(start, layout);
            ASSERT_TRUE(text.has_value());
            ASSERT_TRUE(text->append(*ledger).has_value());
            EXPECT_EQ(text->text(), whole(*ledger, layout));
        }
    }
}

TEST(EvidenceLedgerText, InvalidUtf8IsRefusedAsTheWholeWriteRefusesIt) {
    json ledger = grown(ledger_with_entries(1));
    ledger["entries"].back()["evidence"]["claims"]["note"] = "\xff";
    for (const LedgerLayout layout : kLayouts) {
        auto text = EvidenceLedgerText::of(ledger_with_entries(1), layout);
        ASSERT_TRUE(text.has_value());
        const auto appended = text->append(ledger);
        ASSERT_FALSE(appended.has_value());
        EXPECT_TRUE(appended.error().starts_with("Evidence Ledger non serialisable: "));
    }
}

} // namespace
} // namespace kelvanor
