// The page checks every ledger it is handed with its own digest and chain
// rule, and the backend checks what the page sends back: a ledger sealed on
// one side must pass on the other, and a fault must get the same first
// message on both. The page's side runs in node through a small bridge
// script; the committed fixtures keep both directions checked without it.
#include "core/json_reader.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_page_bridge_test.hpp"
#include "evidence/evidence_verification.hpp"
#include "evidence/ledger_fixtures_test.hpp"
#include "support/required_tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// A fixed time in milliseconds instead of the clock. The three appends use kStart + 1 to kStart +
// 3, so kStart + 99 in the fault cases differs from each time already written.
constexpr std::uint64_t kStart = 1'785'000'000'000;

// Without the variable the current directory counts as the repository root, so the fixture test
// then depends on where it is started. The bridge finds its script by the same rule.
fs::path source_dir() {
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    return root ? fs::path(root) : fs::current_path();
}

// Numbers and strings whose written forms differ between writers: floats
// that are whole, tiny or huge, a negative zero, accents, an astral
// character, control characters and the line separator.
json awkward_claims() {
    // JavaScript writes 2.0 as 2, negative zero as 0 and 1e16 in full, and goes over to an
    // exponent at 1e21 and below 0.000001. A C++ writer may choose other forms for the same
    // values, and a digest taken over the text would then differ. The controls string holds
    // U+0001, not a zero byte, and a raw U+2028, which JSON allows unescaped.
    return json{
        {"half", 0.5},
        {"tiny", 1e-7},
        {"small", 0.000001},
        {"big", 1e21},
        {"whole_float", 2.0},
        {"sixteen_digits", 1e16},
        {"fraction", 123456.789},
        {"negative", -2.5e-5},
        {"negative_zero", -0.0},
        {"third", 1.0 / 3.0},
        {"text", "Décision préparée — ok ✓ emoji 😀"},
        {"controls", "tab\tline\nnul\x01 sep\u2028 quote\" slash\\ /"},
    };
}

// Both arms ignore their source and return fixed claims, so the content of these entries doesn't
// depend on the small documents passed to append. No arm is installed here for board_observed.
void install_crosscheck_arms(EvidenceClaimsArms& arms) {
    arms.install("workstack_compiled", [](const json&) -> Result<json> {
        return json{{"workstack_id", "ws-crosscheck"},
                    {"actor", {{"kind", "kelvanor_component"}, {"id", "workstack_composer"}}},
                    {"proof_level", "signed_local_plan"},
                    {"claims", awkward_claims()}};
    });
    // The cost is null beside a status that calls it unknown. The zero cost case below turns this
    // null into 0 and expects the policy check to refuse the entry.
    arms.install("workstack_arena_codex_pilot_verified", [](const json&) -> Result<json> {
        return json{
            {"actor", {{"kind", "kelvanor_component"}, {"id", "workstack_arena"}}},
            {"claims", {{"checks_passed", 39}, {"duration_s", 4.21}}},
            {"validation",
             {{"source_contract_valid", true}, {"independent_run_verification", true}}},
            {"execution",
             {{"started", true},
              {"latency_ms", 4210},
              {"api_cost_eur", nullptr},
              {"cost_status", "vendor_cli_quota_or_cost_unknown"}}},
            {"human_decision", {{"status", "explicitly_confirmed_codex_cli_pilot"}}},
        };
    });
}

// A ledger built by the backend's own append road.
json backend_ledger() {
    // The order of the appends fixes the indices that the fault cases rely on: 0 is the board, 1
    // holds the awkward claims and 2 is the codex pilot.
    EvidenceClaimsArms arms;
    install_crosscheck_arms(arms);
    json ledger = new_evidence_ledger(kStart).value();
    // A failed append is recorded as a test failure and leaves the ledger as it was, so the result
    // then has fewer than three entries. EXPECT is used because ASSERT can't return from a lambda
    // that is not void in a function with a result, and later appends still run.
    const auto append = [&](std::string_view type, const json& source, std::uint64_t at) {
        auto outcome = append_evidence_core(ledger, type, source, at, arms);
        EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error());
        if (outcome)
            ledger = std::move(outcome->ledger);
    };
    append("board_observed", test::board_source(12), kStart + 1);
    append("workstack_compiled", json{{"schema", "kelvanor.workstack.v1"}, {"ratio", 0.25}},
           kStart + 2);
    append("workstack_arena_codex_pilot_verified",
           json{{"schema", "kelvanor.workstack_arena_run_result.v1"}, {"score", 1.0}}, kStart + 3);
    return ledger;
}

class PageCrosscheck : public ::testing::Test {
  protected:
    void require_node() {
        KELVANOR_SKIP_WITHOUT(bridge_.available(), "node or the page bridge script");
    }

    // The page's first fault for `ledger`, "" when it passes.
    std::string page_verdict(const json& ledger) {
        // The page gets the ledger as a file and parses it itself, so its own reading of the
        // numbers is tested too. The two placeholder texts differ from "", so a reply without a
        // message or one that can't be parsed is never taken for a pass.
        const fs::path file = bridge_.folder().root() / "ledger.json";
        test::write_text_file(file, ledger.dump(2));
        const auto answer = parse_json_strict(bridge_.run("verify", file));
        EXPECT_TRUE(answer.has_value());
        return answer ? answer->value("message", std::string("<no message>")) : "<unreadable>";
    }

    test::EvidencePageBridge bridge_;
};

// Uses the page's convention of "" for a pass, so the two verdicts can be compared as plain
// strings.
std::string backend_verdict(const json& ledger) {
    const auto checked = check_evidence_ledger_contract(ledger);
    return checked ? std::string() : checked.error();
}

TEST_F(PageCrosscheck, LedgerBuiltByTheBackendPassesInThePage) {
    require_node();
    const json ledger = backend_ledger();
    // The count shows that each append went through, and the backend's own verdict comes next, so
    // a failure on the last line points at a difference between the sides.
    ASSERT_EQ(ledger["entries"].size(), 3u);
    ASSERT_EQ(backend_verdict(ledger), "");
    EXPECT_EQ(page_verdict(ledger), "");
}

TEST_F(PageCrosscheck, LedgerBuiltByThePagePassesInTheBackend) {
    require_node();
    const fs::path file = bridge_.folder().root() / "page-ledger.json";
    bridge_.run("build", file);
    const auto ledger = parse_json_strict(test::read_text_file(file));
    ASSERT_TRUE(ledger.has_value()) << ledger.error();
    ASSERT_EQ((*ledger)["entries"].size(), 3u);
    EXPECT_EQ(backend_verdict(*ledger), "");
}

// One planted fault each; both sides must stop at the same check.
TEST_F(PageCrosscheck, BothSidesNameTheSameFirstFault) {
    require_node();
    // The entry is sealed before the ledger because the ledger's digest covers its entries. The
    // next entry keeps its old previous_digest, which is what breaks the chain in the cases below.
    const auto reseal_entry = [](json& ledger, std::size_t index) {
        test::reseal(ledger["entries"][index]);
        test::reseal(ledger);
    };
    struct Case {
        const char* name;
        std::function<void(json&)> plant;
        const char* expected;
    };
    const Case cases[] = {
        {"claim changed after sealing",
         [](json& l) { l["entries"][1]["evidence"]["claims"]["half"] = 0.75; },
         "Empreinte d'entree incoherente."},
        {"upper-case entry digest",
         [](json& l) {
             std::string digest = l["entries"][0]["integrity"]["digest"];
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             l["entries"][0]["integrity"]["digest"] = digest;
         },
         "Empreinte d'entree incoherente."},
        {"later link set to null",
         [&](json& l) {
             l["entries"][1]["previous_digest"] = nullptr;
             reseal_entry(l, 1);
         },
         "Chaine Evidence Ledger rompue."},
        {"changed first entry with its digest redone",
         [&](json& l) {
             // Entry 0 gets a new digest that fits its content, but entry 1 still links to the old
             // one.
             l["entries"][0]["recorded_at_ms"] = kStart + 99;
             reseal_entry(l, 0);
         },
         "Chaine Evidence Ledger rompue."},
        {"changed last entry with its digest redone",
         [&](json& l) {
             // No entry follows the last one, so no link can expose the new digest. The mismatch
             // shows at the recorded head instead, hence another message than for entry 0.
             l["entries"][2]["recorded_at_ms"] = kStart + 99;
             reseal_entry(l, 2);
         },
         "Tete Evidence Ledger incoherente."},
        {"sequence gap",
         [](json& l) {
             l["entries"][2]["sequence"] = 4;
             test::reseal_from(l, 2);
         },
         "Sequence Evidence Ledger invalide."},
        {"codex pilot with a zero cost",
         [](json& l) {
             l["entries"][2]["execution"]["api_cost_eur"] = 0;
             test::reseal_from(l, 2);
         },
         "Entree Evidence Ledger non conforme a la politique locale."},
        {"raw sources stored by policy",
         [](json& l) {
             l["policy"]["raw_source_documents_stored"] = true;
             test::reseal(l);
         },
         "Politique de confidentialite Evidence Ledger invalide."},
        {"verification block rewritten afterwards",
         [](json& l) { l["verification"]["entries_verified"] = 9; },
         "Empreinte du Ledger incoherente."},
        {"storage version as text",
         [](json& l) {
             l["storage_version"] = "2";
             test::reseal(l);
         },
         "Contrat Evidence Ledger invalide."},
    };
    // Built once and copied for each case, so faults don't add up. Each case starts node once.
    const json built = backend_ledger();
    for (const auto& c : cases) {
        json ledger = built;
        c.plant(ledger);
        EXPECT_EQ(backend_verdict(ledger), c.expected) << c.name;
        EXPECT_EQ(page_verdict(ledger), c.expected) << c.name;
    }
}

fs::path fixture(const char* name) {
    return source_dir() / "desktop/tests/fixtures/evidence" / name;
}

// The committed ledgers hold both directions without node: the page's test
// checks the backend's file, this one checks the page's. Setting
// KELVANOR_WRITE_EVIDENCE_FIXTURES=1 rewrites the backend's file.
TEST(PageCrosscheckFixtures, CommittedLedgersPassTheBackend) {
    // Only the presence of the variable is tested, not its value. The rewrite comes before the
    // loop, so the new file is checked in the same run; page-ledger.json is not written here.
    if (std::getenv("KELVANOR_WRITE_EVIDENCE_FIXTURES"))
        test::write_text_file(fixture("backend-ledger.json"), backend_ledger().dump(2) + "\n");
    for (const char* name : {"page-ledger.json", "backend-ledger.json"}) {
        const auto ledger = parse_json_strict(test::read_text_file(fixture(name)));
        ASSERT_TRUE(ledger.has_value()) << name << ": " << ledger.error();
        // Two entries are the fewest that contain a link from one entry to another.
        EXPECT_GE((*ledger)["entries"].size(), 2u) << name;
        EXPECT_EQ(backend_verdict(*ledger), "") << name;
    }
}

} // namespace
} // namespace kelvanor
