/*
 * Checks the catalog reader against the real catalog and against copies with one member altered.
 * answered_catalog builds the catalog, writes it as text and parses it again, so the reader meets
 * values typed as a parser types them. The first test reads that catalog as it stands. The second
 * changes or removes single members and expects look-alike values to come out different.
 */
#include "agents/agent_policy_catalog_record.hpp"

#include "agents/agent_adapter_policy.hpp"
#include "core/declared_json.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The catalog as the command answers it, read back from its text.
json answered_catalog() {
    const auto catalog = agent_adapter_policy_catalog(1'767'225'600'000);
    EXPECT_TRUE(catalog.has_value()) << catalog.error();
    // Text that cannot be parsed becomes a null value, which has no policies array for the tests
    // to find.
    return parse_json_strict(declared_json_text(serialize_agent_adapter_policy_catalog(*catalog)))
        .value_or(json());
}

TEST(AgentPolicyCatalogRecord, ReadsTheCatalogTheCommandAnswers) {
    const AgentPolicyCatalogRead read = read_agent_policy_catalog(answered_catalog());
    EXPECT_EQ(read.schema, kAgentAdapterPolicyCatalogSchema);
    EXPECT_EQ(read.generated_at_ms, 1'767'225'600'000u);
    ASSERT_TRUE(read.policies.has_value());
    ASSERT_EQ(read.policies->size(), 4u);
    // An empty optional does not equal false, so this also proves that each guarantee was present
    // and boolean.
    for (const auto& guarantee : read.false_guarantees)
        EXPECT_EQ(guarantee, false);
    EXPECT_EQ(read.human_approval_required_before_every_run, true);
    EXPECT_TRUE(read.integrity_digest.has_value());

    const AgentPolicyRead& codex = read.policies->at(0);
    EXPECT_EQ(codex.adapter_id, "codex-cli");
    EXPECT_EQ(codex.version_probe_only, true);
    for (const auto& flag : codex.detection_flags)
        EXPECT_EQ(flag, false);
    for (const auto& boundary : codex.boundaries)
        EXPECT_EQ(boundary, false);
    EXPECT_EQ(codex.benchmark_id.text, "vodavo-dizu-v1");
    EXPECT_FALSE(codex.benchmark_id.is_null);
    EXPECT_EQ(codex.max_output_bytes, 524288u);
    using Counts = std::vector<std::optional<std::uint64_t>>;
    EXPECT_EQ(codex.duration_options_seconds, (Counts{180, 300, 600}));
    EXPECT_EQ(codex.consent_reused_across_runs, false);

    const AgentPolicyRead& hermes = read.policies->at(2);
    EXPECT_EQ(hermes.adapter_id, "hermes-agent");
    EXPECT_TRUE(hermes.benchmark_id.is_null);
    EXPECT_TRUE(hermes.stack_key.is_null);
    // This is a zero that was read, not a default: a missing count would be none and fail the
    // comparison.
    EXPECT_EQ(hermes.max_attempts, 0u);
    // An empty list here means that the array was present with nothing in it. None would not
    // compare equal to it.
    EXPECT_EQ(hermes.duration_options_seconds, Counts{});
    EXPECT_EQ(hermes.allowed_scopes, std::vector<std::optional<std::string>>{});
    // The list must exist before front() reaches into it, hence the fatal form.
    ASSERT_TRUE(hermes.limitations.has_value());
    EXPECT_EQ(hermes.limitations->front(), "adapter_execution_contract_missing");
}

// Each rule compares with one exact value, so the record must not let a
// near twin pass for it: null on purpose is not an absent member, a float or
// a signed integer is not a count, and a text among counts keeps its place.
TEST(AgentPolicyCatalogRecord, NearTwinsOfAnExactValueReadApart) {
    const json catalog = answered_catalog();
    // A null pointer removes the member, while a pointer to a JSON null writes null in its place.
    // The two calls on benchmark_id below differ in just that.
    const auto hermes_with = [&catalog](const char* pointer, const json* value) {
        // Each call alters its own copy, so no case sees the change made by another.
        json changed = catalog;
        json& policy = changed["policies"][2];
        if (value)
            policy[json::json_pointer(pointer)] = *value;
        else
            policy[json::json_pointer(pointer).parent_pointer()].erase(
                json::json_pointer(pointer).back());
        return read_agent_policy_catalog(changed).policies->at(2);
    };

    const json null_value = nullptr;
    const json empty_text = "";
    EXPECT_TRUE(hermes_with("/execution/benchmark_id", &null_value).benchmark_id.is_null);
    EXPECT_FALSE(hermes_with("/execution/benchmark_id", nullptr).benchmark_id.is_null);
    const auto as_text = hermes_with("/execution/benchmark_id", &empty_text).benchmark_id;
    EXPECT_FALSE(as_text.is_null);
    EXPECT_EQ(as_text.text, "");

    // The control row shows that the replacement itself works, so the empty results below it come
    // from the type of the value. The values are set directly and not parsed from text, because a
    // signed zero written out as 0 would come back unsigned.
    const struct {
        const char* why;
        json value;
        std::optional<std::uint64_t> read;
    } counts[] = {
        {"control: an unsigned zero", 0u, 0u},
        {"a float zero", 0.0, std::nullopt},
        {"a signed zero", static_cast<std::int64_t>(0), std::nullopt},
        {"a text zero", "0", std::nullopt},
    };
    for (const auto& c : counts)
        EXPECT_EQ(hermes_with("/budget/max_attempts", &c.value).max_attempts, c.read) << c.why;

    const json mixed = json::array({180u, "x", 300u});
    using Counts = std::vector<std::optional<std::uint64_t>>;
    // Dropping the text would give 180, 300 and hide that the second entry was wrong.
    EXPECT_EQ(hermes_with("/budget/duration_options_seconds", &mixed).duration_options_seconds,
              (Counts{180, std::nullopt, 300}));
    const json object = json::object();
    // An object is not an array, so the result is none and not an empty list.
    EXPECT_EQ(hermes_with("/budget/duration_options_seconds", &object).duration_options_seconds,
              std::nullopt);

    json no_guarantees = catalog;
    // Without the block, both the false guarantees and the approval flag must read as none, which
    // satisfies neither a rule that asks for false nor one that asks for true.
    no_guarantees.erase("guarantees");
    const AgentPolicyCatalogRead read = read_agent_policy_catalog(no_guarantees);
    EXPECT_EQ(read.false_guarantees.front(), std::nullopt);
    EXPECT_EQ(read.human_approval_required_before_every_run, std::nullopt);
}

} // namespace
} // namespace kelvanor
