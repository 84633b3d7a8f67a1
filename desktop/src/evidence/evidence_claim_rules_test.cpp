/*
 * Pins how values from a source document become evidence claims: pointer lookup first, then the
 * copy, count, enum and id rules built on it, then the dispatch by event type and the board arm.
 * The rule tests read mostly one shared constant document, while the board tests take a fixture
 * and change a single member at a time. Expected messages are compared as whole strings, so
 * rewording a French text in the rules breaks these tests as surely as a changed rule does.
 */
#include "evidence/evidence_claim_rules.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/board_observed_claims.hpp"
#include "evidence/evidence_claims.hpp"
#include "evidence/ledger_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace kelvanor {
namespace {

// Shared by the rule tests, so an edit here can shift several expectations. The number spellings
// matter: the parser holds `3e0` as a floating value although it equals 3, and the last member is
// the largest unsigned 64-bit integer.
const json kSource = json::parse(R"({
  "count": 3, "negative": -1, "fraction": 2.5, "exponent": 3e0, "text": "3", "nothing": null,
  "object": {"a": [1, {"b": true}]}, "a/b": {"m~n": 1},
  "status": "ready", "padded": " ready", "upper": "Ready",
  "roles": ["worker", 4, "Worker", "planner", "worker", "independent_verifier"],
  "lenses": {"speed": {"arrangements": [{"plan_digest": "d1"}, {"other": 1}, 7,
                                       {"plan_digest": null}, {"plan_digest": {"x": 1}}]}},
  "big": 18446744073709551615
})");

// The lookup hands back an address inside the document, not a copy: the empty pointer must yield
// the address of the root itself.
TEST(EvidenceClaimRules, PointerLookup) {
    EXPECT_EQ(find_json_pointer(kSource, ""), &kSource);
    EXPECT_EQ(*find_json_pointer(kSource, "/object/a/1/b"), true);
    // In a pointer `~1` stands for a slash and `~0` for a tilde, so this path reaches member `a/b`
    // and then `m~n`.
    EXPECT_EQ(*find_json_pointer(kSource, "/a~1b/m~0n"), 1);
    // Each path fails for its own reason: an index with a leading zero, an index past a
    // two-element array, the `-` index, a step into a number, no leading slash, an unknown escape,
    // and a step below a boolean.
    for (const char* missing : {"/object/a/01", "/object/a/2", "/object/a/-", "/count/x", "count",
                                "/a~2b", "/object/a/1/b/c"})
        EXPECT_EQ(find_json_pointer(kSource, missing), nullptr) << missing;
}

// A copied claim keeps the JSON kind it had. An absent member and an explicit null both end as
// null, so a claim cannot tell them apart.
TEST(EvidenceClaimRules, CopyRules) {
    EXPECT_EQ(copy_claim(kSource, "/absent"), nullptr);
    EXPECT_EQ(copy_claim(kSource, "/nothing"), nullptr);
    EXPECT_EQ(copy_claim(kSource, "/object"), kSource["object"]);
    // The member form takes a plain key, so the slash in `a/b` is part of the name and needs no
    // escape.
    EXPECT_EQ(copy_member_claim(kSource, "a/b"), kSource["a/b"]);
    // False stands in for an absent flag only; a present value of the wrong kind, here the string
    // "3", is copied unconverted.
    EXPECT_EQ(copy_flag_claim(kSource, "/absent"), false);
    EXPECT_EQ(copy_flag_claim(kSource, "/text"), "3");
}

// Anything but a non-negative integer counts as 0 instead of failing, so a zero claim may also
// mean a missing or malformed source value.
TEST(EvidenceClaimRules, CountsAreNonNegativeJsonIntegersOnly) {
    // `3e0` gives 0 because the stored kind decides, not the numeric value. The `/big` case would
    // break if the count passed through a signed or floating type.
    const std::vector<std::pair<const char*, std::uint64_t>> cases = {
        {"/count", 3},    {"/negative", 0},
        {"/fraction", 0}, {"/exponent", 0},
        {"/text", 0},     {"/nothing", 0},
        {"/absent", 0},   {"/big", std::numeric_limits<std::uint64_t>::max()}};
    for (const auto& [pointer, expected] : cases)
        EXPECT_EQ(count_claim(kSource, pointer), expected) << pointer;
    // Length counts elements of any kind, the number 4 and the repeated "worker" included. An
    // object has no list length, even with members in it.
    EXPECT_EQ(list_length_claim(kSource, "/roles"), 6u);
    EXPECT_EQ(list_length_claim(kSource, "/object"), 0u);
}

// Unusable latencies add nothing: 1200 + 300 + 4500 + 0 + 0 = 6000, the string "9" and the absent
// member being the zeros.
TEST(EvidenceClaimRules, LatencySumSaturates) {
    const json source = {{"a", 1200},
                         {"b", 300},
                         {"c", 4500},
                         {"d", "9"},
                         {"max", std::numeric_limits<std::uint64_t>::max()}};
    const auto count = [&source](const char* pointer) { return count_claim(source, pointer); };
    EXPECT_EQ(
        latency_sum_claim({count("/a"), count("/b"), count("/c"), count("/d"), count("/absent")}),
        6000u);
    // The maximum sits in the middle so that the sum must stay at the cap when 300 follows;
    // wrapping arithmetic would end at 1499.
    EXPECT_EQ(latency_sum_claim({count("/a"), count("/max"), count("/b")}),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(EvidenceClaimRules, EnumWordsAreExact) {
    const std::vector<std::string_view> allowed = {"blocked", "ready"};
    EXPECT_EQ(*copy_enum_claim(text_claim(kSource, "/status"), allowed, "Statut Workstack"),
              "ready");
    // No trimming or case folding happens here, unlike the ids below, which are trimmed. A number
    // and an absent member get the same message as a wrong word, and the label passed in opens
    // that message.
    for (const char* pointer : {"/padded", "/upper", "/count", "/absent"})
        EXPECT_EQ(
            copy_enum_claim(text_claim(kSource, pointer), allowed, "Statut Workstack").error(),
            "Statut Workstack invalide pour Evidence Ledger.")
            << pointer;
}

// The longest accepted id is 128 bytes, the three of `ws-` plus 125; one more is refused. The bare
// prefix passes, and outer white space, the no-break space included, is trimmed before the check.
TEST(EvidenceClaimRules, WorkstackIds) {
    const std::string max_id = "ws-" + std::string(125, 'a');
    // A null second member marks an id that must be refused. The `c_str()` pointer borrows from
    // `max_id`, which therefore has to outlive the table.
    const std::vector<std::pair<json, const char*>> cases = {
        {"ws-", "ws-"},
        {"\u00a0 ws-abc_1-2\t", "ws-abc_1-2"},
        {max_id, max_id.c_str()},
        {max_id + "a", nullptr},
        {"WS-abc", nullptr},
        {"ws-a.b", nullptr},
        {"ws-a:b", nullptr},
        {"ws-a b", nullptr},
        {42, nullptr},
    };
    for (const auto& [id, expected] : cases) {
        // Wrapping the id in an object sends it through `text_claim`, so the number 42 meets the
        // same path as a real source member.
        auto checked = check_ledger_workstack_id(text_claim(json{{"id", id}}, "/id"));
        if (expected) {
            ASSERT_TRUE(checked.has_value()) << id;
            EXPECT_EQ(*checked, expected);
        } else {
            EXPECT_EQ(checked.error(), "Identifiant Workstack invalide pour Evidence Ledger.")
                << id;
        }
    }
    EXPECT_FALSE(check_ledger_workstack_id(text_claim(json::object(), "/id")).has_value());
}

// Slashes, dots and colons are allowed inside a candidate id, but not a leading slash, `//` or
// `..`. The limit is 320 characters, and outer spaces are trimmed.
TEST(EvidenceClaimRules, CandidateIds) {
    const std::string max_id(320, 'c');
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"ollama:qwen2.5/coder-7b_q4", "ollama:qwen2.5/coder-7b_q4"},
        {"  a.b/c  ", "a.b/c"},
        {max_id, max_id.c_str()},
        {max_id + "c", nullptr},
        {"", nullptr},
        {"a..b", nullptr},
        {"a//b", nullptr},
        {"/abs", nullptr},
        {"a b", nullptr},
        {"a\u00e9", nullptr},
    };
    for (const auto& [id, expected] : cases) {
        auto checked = check_ledger_candidate_id(id);
        if (expected) {
            ASSERT_TRUE(checked.has_value()) << id;
            EXPECT_EQ(*checked, expected);
        } else {
            EXPECT_EQ(checked.error(), "Identifiant de candidat Evidence Ledger invalide.") << id;
        }
    }
    // A non-string id must end in the same refusal as a malformed one, with no conversion of 5 to
    // "5".
    EXPECT_EQ(candidate_id_claim(text_claim(json{{"id", 5}}, "/id")).error(),
              "Identifiant de candidat Evidence Ledger invalide.");
}

// Collecting filters without sorting or removing duplicates: of six roles, 4 and "Worker" drop out
// and the second "worker" stays.
TEST(EvidenceClaimRules, Collections) {
    EXPECT_EQ(json(collect_role_names(kSource, "/roles")),
              json::array({"worker", "planner", "worker", "independent_verifier"}));
    EXPECT_EQ(json(collect_role_names(kSource, "/object")), json::array());
    // An arrangement is skipped when it has no `plan_digest` or is no object; a digest that is
    // present is copied whatever its kind, null included. Five arrangements thus give three
    // digests.
    EXPECT_EQ(collect_lens_plan_digests(kSource, "speed"),
              json::array({"d1", nullptr, {{"x", 1}}}));
    EXPECT_EQ(collect_lens_plan_digests(kSource, "quality"), json::array());
    // Only the boolean true counts as available, so the string "true" adds nothing and two of the
    // five elements remain.
    EXPECT_EQ(count_available_candidates(json::parse(
                  R"([{"available": true}, {"available": "true"}, {}, 3, {"available": true}])")),
              2u);
}

// The refused arm would itself succeed, so the event type alone causes the refusal. The last check
// passes with nothing installed because the board arm is built into the dispatch.
TEST(EvidenceClaims, DispatchIsByteExact) {
    EvidenceClaimsArms arms;
    EXPECT_FALSE(arms.install("made_up_event", [](const json&) -> Result<json> { return json(); }));
    for (const char* type : {"Board_observed", "board_observed ", "", "board_observe"})
        EXPECT_EQ(derive_evidence_claims(arms, type, test::board_source()).error(),
                  "Type de preuve Evidence Ledger inconnu.")
            << type;
    EXPECT_TRUE(derive_evidence_claims(arms, "board_observed", test::board_source()).has_value());
}

// One broken promise: `change` edits a fresh board fixture in place, and `message` is the exact
// refusal expected. `name` becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct BoardCase {
    const char* name;
    std::function<void(json&)> change;
    const char* message;
};

class BoardObservedClaims : public ::testing::TestWithParam<BoardCase> {};

// The success check is fatal because `error()` is meaningful only on a refused result.
TEST_P(BoardObservedClaims, ObserverPromisesAreChecked) {
    json source = test::board_source();
    GetParam().change(source);
    auto result = board_observed_claims(source);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardObservedClaims,
    ::testing::Values(
        BoardCase{"read_only_string", [](json& s) { s["read_only"] = "true"; },
                  "Preuve Board Observer non conforme."},
        BoardCase{"credential_kept", [](json& s) { s["credential_persisted"] = true; },
                  "Preuve Board Observer non conforme."},
        BoardCase{"write_permission_missing",
                  [](json& s) { s["snapshot"]["permissions"].erase("write_board"); },
                  "Preuve Board Observer non conforme."},
        BoardCase{"snapshot_schema",
                  [](json& s) { s["snapshot"]["schema"] = "kelvanor.board_snapshot.v2"; },
                  "Preuve Board Observer non conforme."},
        BoardCase{"api_key_returned",
                  [](json& s) { s["snapshot"]["privacy"]["api_key_returned"] = true; },
                  "Preuve Board Observer non conforme."},
        BoardCase{"digest_absent", [](json& s) { s["snapshot"]["evidence"] = json::object(); },
                  "Empreinte de reponse Board Observer absente."},
        BoardCase{"digest_short",
                  [](json& s) { s["snapshot"]["evidence"]["source_response_sha256"] = "abc"; },
                  "Empreinte de reponse Board Observer invalide."},
        BoardCase{"source_not_object", [](json& s) { s = json::array(); },
                  "Preuve Board Observer non conforme."}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing warnings list and a lane count written as 3.0 both become 0 without refusing the
// document, whereas the digest must come through exactly as the source holds it.
TEST(BoardObservedClaimsCopy, CountsAndDigestAsWritten) {
    json source = test::board_source();
    source["snapshot"].erase("warnings");
    source["snapshot"]["counts"]["lanes"] = 3.0;
    auto result = board_observed_claims(source);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["claims"]["warnings_total"], 0);
    EXPECT_EQ((*result)["claims"]["lanes"], 0);
    EXPECT_EQ((*result)["source_integrity_sha256"],
              source["snapshot"]["evidence"]["source_response_sha256"]);
}

} // namespace
} // namespace kelvanor
