// The chain check's readers on the ledgers both halves write: the page's
// ledger builder (page-ledger.json) and the backend's append
// (backend-ledger.json). A member that changed type reads as absent instead
// of passing for the value it looks like.
#include "evidence/evidence_chain_records.hpp"

#include "core/json_reader.hpp"
#include "evidence/ledger_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// A ledger that cannot be read or parsed is reported under its file name and comes back as null
// json, since this function returns a value and cannot stop the test with ASSERT.
json committed_ledger(const char* name) {
    const auto ledger = parse_json_strict(test::read_text_file(test::evidence_fixture(name)));
    EXPECT_TRUE(ledger.has_value()) << name;
    return ledger ? *ledger : json();
}

// Walks each ledger as the chain check would, carrying the expected place and link from entry to
// entry, so a renamed or moved member shows up on either side.
TEST(EvidenceChainRecords, BothHalvesLedgersReadWhereTheyAreWritten) {
    for (const char* name : {"page-ledger.json", "backend-ledger.json"}) {
        const json ledger = committed_ledger(name);
        const EvidenceChainRecord chain = read_evidence_chain(ledger);
        EXPECT_EQ(chain.schema, "kelvanor.evidence_ledger.v2") << name;
        EXPECT_EQ(chain.storage_version, 2u) << name;
        EXPECT_TRUE(chain.migration_history_listed) << name;
        // Compares addresses, not contents: the record must point into this ledger and not at a
        // copy. ASSERT, because the loop below follows the pointer.
        ASSERT_EQ(chain.entries, &ledger["entries"]) << name;
        EXPECT_TRUE(json_flags_hold(chain.policy_flags)) << name;

        // Starts as none, which is how the null link of a first entry reads, so the first entry
        // needs no special case.
        std::optional<std::string> previous;
        std::uint64_t position = 1;
        for (const json& stored : *chain.entries) {
            const EvidenceEntryRecord entry = read_evidence_entry(stored);
            EXPECT_EQ(entry.schema, "kelvanor.evidence_entry.v1") << name;
            // Places count from 1: the first entry is compared with 1 and `position` moves to 2
            // for the next.
            EXPECT_EQ(entry.sequence, position++) << name;
            EXPECT_EQ(entry.previous_digest, previous) << name;
            EXPECT_EQ(entry.event_type, stored["event_type"].get<std::string>()) << name;
            EXPECT_EQ(entry.raw_source_stored, false) << name;
            // Keeps this entry's own digest as the link the next entry must hold.
            previous = stored["integrity"]["digest"].get<std::string>();
        }
        // After the loop `previous` is the digest of the last entry, which the ledger must name as
        // its head.
        EXPECT_EQ(chain.head_digest, previous) << name;
    }

    // The page's third entry is a local action that ran; its second, a
    // Codex pilot whose cost is unknown.
    const json page = committed_ledger("page-ledger.json");
    const EvidenceEntryRecord run = read_evidence_entry(page["entries"][2]);
    EXPECT_EQ(run.started, true);
    EXPECT_EQ(run.independent_run_verification, true);
    // A cost of zero that is known: a count of 0 is present and the null flag stays false. The
    // pilot below shows the opposite pair.
    EXPECT_EQ(run.api_cost_count, 0u);
    EXPECT_FALSE(run.api_cost_null);
    EXPECT_EQ(run.cost_status, "local_action_no_api_cost");
    EXPECT_EQ(run.decision, "explicitly_approved_in_native_ui");
    EXPECT_EQ(run.claimed_action, "benchmark_model");
    const EvidenceEntryRecord pilot = read_evidence_entry(page["entries"][1]);
    EXPECT_FALSE(pilot.api_cost_count);
    EXPECT_TRUE(pilot.api_cost_null);
}

TEST(EvidenceChainRecords, AValueOfAnotherTypeIsNotTheValue) {
    struct Case {
        const char* name;
        // Changes one thing in an otherwise good entry, so a failure points to the member named by
        // the case.
        std::function<void(json&)> change; // on the page's third entry
        std::function<bool(const EvidenceEntryRecord&)> holds;
    };
    // The changed values look right to a reader, such as 3.0 for 3 or "true" for true, but have
    // another JSON type. For the cost, both the count and the null flag must stay empty, since
    // neither a float nor an absent member is the explicit null that stands for an unknown cost.
    // The last case wraps the whole entry in an array and must read as empty too.
    const std::vector<Case> cases = {
        {"sequence as a float", [](json& e) { e["sequence"] = 3.0; },
         [](const auto& e) { return !e.sequence; }},
        {"sequence as a text", [](json& e) { e["sequence"] = "3"; },
         [](const auto& e) { return !e.sequence; }},
        {"link as a number", [](json& e) { e["previous_digest"] = 5; },
         [](const auto& e) { return !e.previous_digest; }},
        {"cost as a float", [](json& e) { e["execution"]["api_cost_eur"] = 0.0; },
         [](const auto& e) { return !e.api_cost_count && !e.api_cost_null; }},
        {"cost absent", [](json& e) { e["execution"].erase("api_cost_eur"); },
         [](const auto& e) { return !e.api_cost_count && !e.api_cost_null; }},
        {"started as a text", [](json& e) { e["execution"]["started"] = "true"; },
         [](const auto& e) { return !e.started; }},
        {"raw source as 0", [](json& e) { e["privacy"]["raw_source_stored"] = 0; },
         [](const auto& e) { return !e.raw_source_stored; }},
        {"action as a list", [](json& e) { e["evidence"]["claims"]["action"] = {"install_model"}; },
         [](const auto& e) { return !e.claimed_action; }},
        {"entry as a list", [](json& e) { e = json::array({e}); },
         [](const auto& e) { return !e.schema && !e.sequence && !e.event_type; }},
    };
    for (const auto& c : cases) {
        // Read anew for each case, so that one change does not carry over into the next.
        json entry = committed_ledger("page-ledger.json")["entries"][2];
        c.change(entry);
        EXPECT_TRUE(c.holds(read_evidence_entry(entry))) << c.name;
    }

    // The same for the top level, with five members spoiled at once. Each is read on its own, so
    // they do not hide one another.
    json ledger = committed_ledger("page-ledger.json");
    // Equal to 2 as a number, but stored as a float and therefore not a whole count.
    ledger["storage_version"] = 2.0;
    ledger["head_digest"] = nullptr;
    ledger["entries"] = json::object();
    ledger["migration_history"] = json::object();
    ledger["policy"]["append_only_between_resets"] = "true";
    const EvidenceChainRecord chain = read_evidence_chain(ledger);
    EXPECT_FALSE(chain.storage_version);
    EXPECT_FALSE(chain.head_digest);
    EXPECT_EQ(chain.entries, nullptr);
    EXPECT_FALSE(chain.migration_history_listed);
    // One flag that is not a boolean is enough to fail the set, although the other policy flag is
    // untouched.
    EXPECT_FALSE(json_flags_hold(chain.policy_flags));
}

} // namespace
} // namespace kelvanor
