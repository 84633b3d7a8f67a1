/*
 * These tests change, seal, check, decode and write out the agent policy catalog, comparing
 * refusals with exact message texts. Most start from a freshly built document and put one change
 * into it. Changes made before sealing test the policy rules, and changes made after it test the
 * digest. The record tests go through from_value and the serializers instead, where failures carry
 * decoder messages rather than the French ones. The last test ties the reply to a stored fixture
 * file, which it can also rewrite.
 */
#include "agents/agent_adapter_policy.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "fakes/fake_agent_clis.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor {
namespace {

// The expected texts are written out again here, so a change of wording in the checks shows up as
// a failing test. Comparisons are on the whole string, accents included.
const std::string kInvalid = "Catalogue de politiques agents invalide.";
const std::string kFour = "Quatre politiques agents exactes sont requises.";
const std::string kOverbroad = "Politique agent trop large ou trompeuse.";
const std::string kState = "\u00c9tat d'ex\u00e9cution des adaptateurs incoh\u00e9rent.";
const std::string kGuarantees = "Garanties du catalogue agents non conformes.";
const std::string kNoDigest = "Empreinte du catalogue agents absente.";
const std::string kMismatch = "Empreinte du catalogue agents incoh\u00e9rente.";

// Adds the integrity block once a test has finished its changes, so that the digest covers them
// and a refusal comes from a policy rule rather than from a stale digest. The result is
// dereferenced directly, so the document must be one that can be sealed.
json sealed(json document) {
    const IntegrityTexts texts{"x", "x", "x", {}};
    return *seal_document(std::move(document), {}, texts);
}

// Brings results of different record types to one type, so that they can share a table column. A
// success becomes nullopt, which never equals an expected message, so an unexpected success fails
// the comparison.
template <class T> std::optional<std::string> error_of(const Result<T>& outcome) {
    if (outcome)
        return std::nullopt;
    return outcome.error();
}

// Returns a reference into the document, so assigning through it edits the catalog in place. Index
// 0 is the Codex pilot; 1, 2 and 3 are the detect-only entries for Claude Code, Hermes and Kimi.
json& policy(json& d, std::size_t index) {
    return d["policies"][index];
}

// Each case breaks one thing, and the message shows which group of rules caught it. Copying policy
// 0 over policy 3 keeps the count at four, so that case gets past the count rule and is refused as
// overbroad. Erased members are refused just like wrong values, and 1.0 is refused where the
// integer 1 is required, although the JSON library compares the two as equal.
TEST(AgentAdapterPolicyCatalog, TheBuiltCatalogPassesAndEachNarrowingRuleHoldsIt) {
    using Mutation = std::function<void(json&)>;
    const struct {
        const char* name;
        Mutation change;
        std::string message; // empty: still accepted
    } cases[] = {
        {"schema", [](json& d) { d["schema"] = "kelvanor.agent_adapter_policy_catalog.v2"; },
         kInvalid},
        {"contract", [](json& d) { d["contract_version"] = "2026-07-25"; }, kInvalid},
        {"kind", [](json& d) { d["catalog_kind"] = "remote"; }, kInvalid},
        {"time as float", [](json& d) { d["generated_at_ms"] = 17011.0; }, kInvalid},
        {"time negative", [](json& d) { d["generated_at_ms"] = -1; }, kInvalid},
        {"fifth policy", [](json& d) { d["policies"].push_back(d["policies"][1]); }, kFour},
        {"policies not array", [](json& d) { d["policies"] = json::object(); }, kFour},
        {"repeated id", [](json& d) { policy(d, 3) = policy(d, 0); }, kOverbroad},
        {"network probe",
         [](json& d) { policy(d, 2)["detection"]["network_request_by_kelvanor"] = true; },
         kOverbroad},
        {"merge missing", [](json& d) { policy(d, 1)["boundaries"].erase("merge_authorized"); },
         kOverbroad},
        {"kind", [](json& d) { policy(d, 1)["kind"] = "api"; }, kOverbroad},
        {"cost zero",
         [](json& d) { policy(d, 0)["budget"]["unknown_cost_converted_to_zero"] = true; },
         kOverbroad},
        {"cost mode", [](json& d) { policy(d, 0)["budget"]["vendor_cost_mode"] = "free"; },
         kOverbroad},
        {"probe not version only",
         [](json& d) { policy(d, 3)["detection"]["version_probe_only"] = false; }, kOverbroad},
        {"detect-only attempts", [](json& d) { policy(d, 1)["budget"]["max_attempts"] = 1u; },
         kState},
        {"detect-only without contract gap",
         [](json& d) { policy(d, 2)["limitations"] = {"budget_contract_missing"}; }, kState},
        {"detect-only enabled", [](json& d) { policy(d, 3)["execution"]["enabled"] = true; },
         kState},
        {"detect-only provider", [](json& d) { policy(d, 3)["provider"] = "openai"; }, kState},
        {"detect-only benchmark", [](json& d) { policy(d, 1)["execution"]["benchmark_id"] = "x"; },
         kState},
        {"pilot scope",
         [](json& d) { policy(d, 0)["execution"]["allowed_scopes"].push_back("any"); }, kState},
        {"pilot environments",
         [](json& d) { policy(d, 0)["execution"]["environments"] = {"linux_native"}; }, kState},
        {"pilot attempts float", [](json& d) { policy(d, 0)["budget"]["max_attempts"] = 1.0; },
         kState},
        {"pilot durations short",
         [](json& d) {
             // 600 is left out here. The last case of the table keeps 180, 300 and 600 and is
             // accepted, so it is the missing duration that causes the refusal.
             policy(d, 0)["budget"]["duration_options_seconds"] = {180u, 300u};
         },
         kState},
        {"pilot reused consent",
         [](json& d) { policy(d, 0)["consent"]["consent_reused_across_runs"] = true; }, kState},
        {"pilot holdout",
         [](json& d) { policy(d, 0)["execution"]["hidden_holdout_enabled"] = true; }, kState},
        {"no codex", [](json& d) { policy(d, 0)["adapter_id"] = "codex"; }, kOverbroad},
        {"network guarantee missing", [](json& d) { d["guarantees"].erase("network_called"); },
         kGuarantees},
        {"probe guarantee true", [](json& d) { d["guarantees"]["machine_probe_started"] = true; },
         kGuarantees},
        {"no human approval",
         [](json& d) { d["guarantees"]["human_approval_required_before_every_run"] = false; },
         kGuarantees},
        // What no rule reads changes nothing, as long as the seal covers it.
        {"label", [](json& d) { policy(d, 2)["label"] = "<b>Hermes</b>"; }, ""},
        {"requirements", [](json& d) { policy(d, 0)["consent"]["requirements"] = json::array(); },
         ""},
        {"durations with a string",
         [](json& d) {
             // The extra string does not cause a refusal as long as 180, 300 and 600 are all
             // present. The check works on the raw document, before any decoding into records.
             policy(d, 0)["budget"]["duration_options_seconds"] = {180u, "x", 300u, 600u};
         },
         ""},
    };
    for (const auto& c : cases) {
        // Built anew for every case, so no change carries over into the next one.
        json document = build_agent_adapter_policy_catalog(1'700'000'000'000);
        c.change(document);
        // Sealing has to follow the change; the other way round, the digest would no longer match
        // the document.
        const auto checked = check_agent_adapter_policy_catalog(sealed(document));
        if (c.message.empty()) {
            EXPECT_TRUE(checked.has_value()) << c.name << ": " << checked.error();
        } else {
            // ASSERT rather than EXPECT, because the next line reads error(), which is only
            // meaningful on a failure. It ends the whole test, so later cases do not run.
            ASSERT_FALSE(checked.has_value()) << c.name;
            EXPECT_EQ(checked.error(), c.message) << c.name;
        }
    }
}

// Tells the two seal failures apart: a digest of the wrong shape counts as absent, while a
// well-shaped one that does not match the content counts as inconsistent.
TEST(AgentAdapterPolicyCatalog, TheSealIsCheckedForFormThenForValue) {
    json document = sealed(build_agent_adapter_policy_catalog(5));
    json upper = document;
    std::string digest = upper["integrity"]["digest"];
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& ch : digest)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    upper["integrity"]["digest"] = digest;
    // Upper case passes the form check but not the comparison, so the digest's letter case
    // matters.
    EXPECT_EQ(check_agent_adapter_policy_catalog(upper).error(), kMismatch);

    json short_digest = document;
    // The digest is already in upper case here, but the case above shows that this alone passes
    // the form check. The one missing character is what makes it count as absent.
    short_digest["integrity"]["digest"] = digest.substr(1);
    EXPECT_EQ(check_agent_adapter_policy_catalog(short_digest).error(), kNoDigest);

    // No policy rule reads the label, as the table above shows, so only the digest can notice this
    // edit made after sealing.
    json changed = document;
    changed["policies"][1]["label"] = "Claude";
    EXPECT_EQ(check_agent_adapter_policy_catalog(changed).error(), kMismatch);
}

TEST(AgentAdapterPolicyCatalog, TheReplyKeepsDeclaredOrderAndItsSeal) {
    const auto first = agent_adapter_policy_catalog(1'000);
    const auto second = agent_adapter_policy_catalog(2'000);
    // Both results are dereferenced below, so the test must stop here if either call failed.
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value());

    const std::string text = declared_json_text(serialize_agent_adapter_policy_catalog(*first));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. It has to run on the text, because parsing into json sorts the keys and loses the
    // declared order.
    EXPECT_EQ(
        text.rfind(
            R"({"schema":"kelvanor.agent_adapter_policy_catalog.v1","contract_version":"2026-07-24","generated_at_ms":1000,"catalog_kind":"static_local_policy","policies":[{"adapter_id":"codex-cli","provider":"openai","label":"Codex CLI","kind":"official_cli","current_state":"bounded_public_pilot","detection":{"account_status_inspected":false,"command_path_returned":false,)",
            0),
        0U)
        << text.substr(0, 400);
    const json reply = json::parse(text);
    std::vector<std::string> ids;
    for (const auto& p : reply["policies"])
        ids.push_back(p["adapter_id"]);
    EXPECT_EQ(ids,
              (std::vector<std::string>{"codex-cli", "claude-code", "hermes-agent", "kimi-code"}));
    // The digest is computed again from the parsed text, without the integrity block. A reader of
    // the reply can therefore verify the seal even though the members were written in declared
    // order and not sorted.
    EXPECT_EQ(canonical_digest_without(reply, {"integrity"}), reply["integrity"]["digest"]);

    // Two calls differ only in their time and, through it, their digest.
    json a = json::parse(text);
    json b = json::parse(declared_json_text(serialize_agent_adapter_policy_catalog(*second)));
    EXPECT_NE(a["integrity"]["digest"], b["integrity"]["digest"]);
    // The digest has to go along with the time, since it is computed over it. What remains must be
    // equal.
    for (json* d : {&a, &b}) {
        d->erase("generated_at_ms");
        d->erase("integrity");
    }
    EXPECT_EQ(a, b);
}

TEST(AgentAdapterPolicyRecords, DecodingTakesBothFormsAndNamesWhatFails) {
    const json built = sealed(build_agent_adapter_policy_catalog(0));
    const json codex = built["policies"][0];

    // Unknown members are accepted and dropped: they do not fail decoding and do not come back on
    // writing.
    json extra = codex;
    extra["notes"] = "x";
    const auto with_extra = AgentAdapterPolicy::from_value(extra);
    ASSERT_TRUE(with_extra.has_value());
    EXPECT_FALSE(json(serialize_agent_adapter_policy(*with_extra)).contains("notes"));

    // The block members are plain json values, so null is kept as it is. Only a missing member is
    // an error.
    json null_detection = codex;
    null_detection["detection"] = nullptr;
    EXPECT_TRUE(AgentAdapterPolicy::from_value(null_detection)->detection.is_null());

    // The second accepted form is an array holding the eleven values without names. Position alone
    // decides the meaning, so this key list must follow the declared order.
    json positional = json::array();
    for (const char* key : {"adapter_id", "provider", "label", "kind", "current_state", "detection",
                            "execution", "consent", "budget", "boundaries", "limitations"})
        positional.push_back(codex[key]);
    EXPECT_EQ(AgentAdapterPolicy::from_value(positional)->adapter_id, "codex-cli");

    json no_limitations = codex;
    no_limitations.erase("limitations");
    json number_limitation = codex;
    number_limitation["limitations"] = {1};
    // Drops the last value, limitations. The array form reports its length, whereas the object
    // form names the missing field.
    json ten = positional;
    ten.erase(ten.size() - 1);

    // The two bad times fail differently: -1 is an integer outside the range of u64 and so an
    // invalid value, while 1.5 is an invalid type.
    json catalog_negative = built;
    catalog_negative["generated_at_ms"] = -1;
    json catalog_fraction = built;
    catalog_fraction["generated_at_ms"] = 1.5;

    const struct {
        std::string name;
        std::optional<std::string> error;
        std::string message;
    } failures[] = {
        {"no limitations", error_of(AgentAdapterPolicy::from_value(no_limitations)),
         "missing field `limitations`"},
        {"number limitation", error_of(AgentAdapterPolicy::from_value(number_limitation)),
         "invalid type: integer `1`, expected a string"},
        {"string", error_of(AgentAdapterPolicy::from_value("x")),
         "invalid type: string \"x\", expected struct AgentAdapterPolicy"},
        {"ten values", error_of(AgentAdapterPolicy::from_value(ten)),
         "invalid length 10, expected struct AgentAdapterPolicy with 11 elements"},
        {"negative time", error_of(AgentAdapterPolicyCatalog::from_value(catalog_negative)),
         "invalid value: integer `-1`, expected u64"},
        {"fraction time", error_of(AgentAdapterPolicyCatalog::from_value(catalog_fraction)),
         "invalid type: floating point `1.5`, expected u64"},
        {"catalog string", error_of(AgentAdapterPolicyCatalog::from_value(true)),
         "invalid type: boolean `true`, expected struct AgentAdapterPolicyCatalog"},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(f.error, f.message) << f.name;
    }

    // A catalog of time 0 reads and is written back as 0.
    const auto zero = AgentAdapterPolicyCatalog::from_value(built);
    // Time 0 is an ordinary value, not a sign that the member is missing.
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(json(serialize_agent_adapter_policy_catalog(*zero))["generated_at_ms"], 0u);
}

// The page's tests check this reply with the panel's own rules. Set
// KELVANOR_UPDATE_FIXTURES=1 to write it again after a deliberate change.
TEST(AgentAdapterPolicyCatalog, ThePageFixtureIsWhatTheCommandAnswers) {
    // The time is fixed because it enters both the text and the digest; a clock value would make
    // the fixture differ on every run.
    const auto catalog = agent_adapter_policy_catalog(1'767'225'600'000);
    ASSERT_TRUE(catalog.has_value());
    const std::string text = declared_json_text(serialize_agent_adapter_policy_catalog(*catalog));
    const auto path = test::FakeAgentClis::fixture("agent-adapter-policy-catalog.json");
    // Only the first character is looked at, so an unset variable, an empty one or "0" leaves the
    // file alone. After a rewrite the comparison below reads back the text just written.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, text + "\n");
    EXPECT_EQ(test::read_text_file(path), text + "\n");
}

} // namespace
} // namespace kelvanor
