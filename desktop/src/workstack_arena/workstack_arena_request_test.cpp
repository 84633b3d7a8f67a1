/*
 * Feeds check_workstack_arena_request a chain of documents that passes, then alters it and
 * compares the exact refusal text. Changes that concern the request are made on a copy from
 * request_of, while changes to the Codex candidate are handed to chain so that they are present
 * while the documents are built. The last test covers from_value alone, with placeholder values
 * that the later checks are not asked about.
 */
#include "workstack_arena/workstack_arena_request.hpp"

#include "workstack_arena/workstack_arena_chain_test_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

using namespace test;

TEST(WorkstackArenaRequest, AReadyChainGivesThePlanOfTheRun) {
    const Chain c = chain();
    RunWorkstackArenaCodexPilotRequest request = request_of(c);
    // The space, the tab and the no-break space are all stripped. The last one is outside ASCII,
    // so a trim that knows only ASCII blanks would fail here.
    request.candidate_id = " \t" + kCodexId + "\u00a0";
    auto plan = check_workstack_arena_request(request);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->candidate_id, kCodexId);
    EXPECT_EQ(plan->label, "Codex CLI natif");
    EXPECT_EQ(plan->environment, "linux_native");
    EXPECT_EQ(plan->version, "0.144.1");
    EXPECT_EQ(plan->max_duration_seconds, 300u);
    EXPECT_EQ(plan->backend, "linux-bwrap-native");
}

// Rows follow the order of the checks, from the schema to the budget. Since the first failure is
// the answer, moving a check ahead of another can change the text a row gets.
TEST(WorkstackArenaRequest, EachCheckRefusesInItsOrder) {
    const Chain c = chain();
    struct Case {
        const char* name;
        std::function<void(RunWorkstackArenaCodexPilotRequest&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"schema", [](auto& r) { r.schema = "kelvanor.workstack_arena_run_request.v2"; },
         "Contrat Workstack Arena invalide."},
        {"blocked plan with its own routing",
         [](auto& r) {
             // The routing is rebuilt from the replaced plan, so the two still belong together and
             // the refusal comes from the plan being blocked. The plan has to be assigned first
             // because routing_for reads it.
             r.workstack = plan_for(false);
             r.capability_routing = routing_for(r.workstack, [](CapabilityCandidate&) {});
         },
         "Workstack et routage ne forment pas une paire executable."},
        {"experiment of another benchmark",
         [](auto& r) { r.tolvenar_result["experiment"]["benchmark"]["id"] = "other"; },
         "Les preuves Workstack, Router et Tolvenar ne correspondent pas."},
        {"id with a slash", [](auto& r) { r.candidate_id = "codex-cli:a/b"; },
         "Identifiant Codex Workstack Arena invalide."},
        {"id of 161 bytes", [](auto& r) { r.candidate_id = "codex-cli:" + std::string(151, 'a'); },
         "Identifiant Codex Workstack Arena invalide."},
        {"id not routed", [](auto& r) { r.candidate_id = "codex-cli:other"; },
         // The compile result is checked before the routing's candidates.
         "Candidat Codex absent du routage signe."},
        {"consent names the id as sent",
         [](auto& r) {
             // The request's own id may carry blanks, but the consent is held against the trimmed
             // id. Repeating the padded spelling in both places is therefore refused.
             r.candidate_id = " " + kCodexId;
             r.consent["candidate_id"] = " " + kCodexId;
         },
         "Consentement Workstack Arena absent ou trop large."},
        {"thirteenth consent member", [](auto& r) { r.consent["extra"] = true; },
         "Champs consentement Workstack Arena inattendus."},
        {"null consent", [](auto& r) { r.consent = nullptr; },
         "Objet consentement Workstack Arena absent."},
        {"duration as a text", [](auto& r) { r.budget["max_duration_seconds"] = "300"; },
         "Duree Workstack Arena invalide."},
        {"two attempts", [](auto& r) { r.budget["max_attempts"] = 2; },
         "Budget Workstack Arena trop large."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh request for each row keeps one row's change from reaching the next; the chain
        // itself is const and shared.
        RunWorkstackArenaCodexPilotRequest request = request_of(c);
        row.change(request);
        auto plan = check_workstack_arena_request(request);
        // An ASSERT leaves the test function at once, so error() is read only from a plan that was
        // refused, and the remaining rows do not run after such a failure.
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), row.expected);
    }
}

// The three rows share one message: availability, the executable and the capabilities are parts of
// a single condition on the candidate.
TEST(WorkstackArenaRequest, TheChosenCandidateMustBeAnAvailableCodexCli) {
    struct Case {
        const char* name;
        std::function<void(CapabilityCandidate&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"unavailable", [](CapabilityCandidate& c) { c.available = false; },
         "Le candidat choisi n'est pas un Codex CLI compatible."},
        {"another executable", [](CapabilityCandidate& c) { c.executable = "codex2"; },
         "Le candidat choisi n'est pas un Codex CLI compatible."},
        {"no tests capability",
         [](CapabilityCandidate& c) {
             // The list is replaced as a whole; "code" and "repository_edit" stay, which pins the
             // refusal on the absent "tests".
             c.capabilities = {"code", "repository_edit"};
         },
         "Le candidat choisi n'est pas un Codex CLI compatible."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The chain is built anew with the row's change inside it. Editing the candidate in a
        // finished document could trip an earlier check on that document instead.
        const Chain c = chain(row.change);
        auto plan = check_workstack_arena_request(request_of(c));
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), row.expected);
    }
}

TEST(WorkstackArenaRequest, DecodesBothFormsAndIgnoresOtherMembers) {
    // Numbers and a null stand where documents belong: decoding takes them as they are, and
    // judging their content is left to check_workstack_arena_request. The candidate id is likewise
    // only a prefix.
    const json object = {{"schema", "s"},
                         {"workstack", nullptr},
                         {"capability_routing", 1},
                         {"tolvenar_result", 2},
                         {"reference_pilot_result", 3},
                         {"isolation_result", 4},
                         {"candidate_id", "codex-cli:"},
                         {"consent", 5},
                         {"budget", 6},
                         {"comment", "ignored"}};
    auto decoded = RunWorkstackArenaCodexPilotRequest::from_value(object);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->budget, 6);
    // Position alone names the values here, so the array must keep the order of the struct's
    // fields: 5 lands in consent and 6 in budget.
    auto positional = RunWorkstackArenaCodexPilotRequest::from_value(
        json::array({"s", nullptr, 1, 2, 3, 4, "codex-cli:", 5, 6}));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->candidate_id, "codex-cli:");
    json bad = object;
    // Unlike the document members, candidate_id is decoded as a string, so a number is refused and
    // not converted.
    bad["candidate_id"] = 7;
    EXPECT_FALSE(RunWorkstackArenaCodexPilotRequest::from_value(bad).has_value());
    // Starting again from the good object removes the previous fault, which leaves the missing
    // budget as the only cause of the message.
    bad = object;
    bad.erase("budget");
    EXPECT_EQ(RunWorkstackArenaCodexPilotRequest::from_value(bad).error(),
              "missing field `budget`");
}

} // namespace
} // namespace kelvanor
