/*
 * Pins the lane record rules with tables of inputs, an expiry check on both sides of the due
 * millisecond, and the request view followed from preparation to completion. No real clock or
 * server runs: times are plain numbers handed to the rules. `prepared` builds the common starting
 * request, and the fixture's approve_request turns it into an approved one with a capability. The
 * rows of the view test share one live request, so their order matters: each step starts from what
 * the one before left.
 */
#include "lane/lane_records.hpp"

#include "core/declared_json.hpp"
#include "lane/lane_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(LaneRules, IdentifierRuleTrimsAndKeepsToItsAlphabet) {
    const std::string eighty(80, 'a');
    // The rows sit on both sides of the length limit: 80 letters pass and 81 fail. The refused
    // rows at the end fail on a single byte or letter outside the alphabet, the inner space
    // included, since trimming does not reach it.
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"  codex-windows \t", "codex-windows"},
        {"\u00a0codex.v2_beta\u2003", "codex.v2_beta"}, // Unicode spaces are trimmed too
        {eighty, eighty},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {eighty + "a", std::nullopt},
        {"codex/windows", std::nullopt},
        {"cod\u00e9x", std::nullopt},
        {"codex windows", std::nullopt},
    };
    for (const auto& [value, expected] : rows) {
        auto checked = check_lane_identifier(value, "Identifiant client");
        if (expected) {
            ASSERT_TRUE(checked.has_value()) << value;
            EXPECT_EQ(*checked, *expected);
        } else {
            ASSERT_FALSE(checked.has_value()) << value;
            EXPECT_EQ(checked.error(), "Identifiant client invalide.");
        }
    }
    // A second label shows that the message is built from the caller's label and is not fixed
    // text.
    EXPECT_EQ(check_lane_identifier("", "Identifiant de demande").error(),
              "Identifiant de demande invalide.");
}

TEST(LaneRules, RuntimeNamesMapToNativeOrWsl) {
    // Mixed case and outer spaces must not matter, but spelling must: "ollama-wsl" is known, while
    // the same name with an underscore is refused like any unknown runtime.
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"native", "native"},     {"Ollama", "native"},    {"WINDOWS", "native"},
        {" linux ", "native"},    {" Ollama-WSL ", "wsl"}, {"wsl", "wsl"},
        {"docker", std::nullopt}, {"", std::nullopt},      {"ollama_wsl", std::nullopt},
    };
    for (const auto& [name, expected] : rows) {
        auto runtime = normalize_lane_runtime(name);
        if (expected) {
            ASSERT_TRUE(runtime.has_value()) << name;
            EXPECT_EQ(*runtime, *expected) << name;
        } else {
            ASSERT_FALSE(runtime.has_value()) << name;
            EXPECT_EQ(runtime.error(), "Runtime local non autorise.");
        }
    }
}

LocalActionRequest prepared(std::string id) {
    LocalActionRequest request;
    request.request_id = std::move(id);
    request.session_id = "als-1";
    request.client_id = "codex";
    request.client_label = "Codex";
    request.action = "export_report";
    request.created_at_ms = 10;
    request.updated_at_ms = 10;
    // The keys are given out of order and one value is 1.0, so the full-text comparison below
    // shows that the plan comes out sorted and that the number keeps its decimal point.
    request.plan = {{"schema", "kelvanor.local_action_plan.v0"}, {"b", 1.0}, {"a", true}};
    request.plan_sha256 = std::string(64, 'f');
    return request;
}

TEST(LaneRules, CapabilitiesExpireAtTheirExpiryMillisecondAndOnlyWhenApproved) {
    std::vector<LocalActionRequest> requests = {prepared("approved"), prepared("executing"),
                                                prepared("waiting")};
    test::approve_request(requests[0], 1'000);
    test::approve_request(requests[1], 1'000);
    // The fixture leaves a request approved, so the executing state and the consumption time are
    // set by hand. Its capability falls due at the same moment as the first one, which leaves the
    // state as the only thing that protects it.
    requests[1].state = RequestState::executing;
    requests[1].capability->consumed_at_ms = 1'500;
    // 1'000 plus the lifetime of 120'000 gives 121'000.
    const std::uint64_t due = 1'000 + kCapabilityLifetimeMs;

    // One millisecond early, at 120'999, nothing may change; `updated_at_ms` still holds the
    // approval time.
    expire_stale_capabilities(requests, due - 1);
    EXPECT_EQ(requests[0].state, RequestState::approved);
    EXPECT_EQ(requests[0].updated_at_ms, 1'000u);

    expire_stale_capabilities(requests, due);
    EXPECT_EQ(requests[0].state, RequestState::expired);
    EXPECT_EQ(requests[0].updated_at_ms, due);
    EXPECT_EQ(requests[0].human_decision, "capability_expired");
    EXPECT_EQ(requests[0].decision_channel, "system_timeout");
    EXPECT_TRUE(requests[0].capability.has_value()) << "the capability stays, unconsumed";

    // Far beyond the due time, at 121'000'000, the executing request must still be left alone, and
    // so must the waiting one, which has no capability to expire.
    expire_stale_capabilities(requests, due * 1000);
    EXPECT_EQ(requests[1].state, RequestState::executing) << "an execution never expires";
    EXPECT_EQ(requests[2].state, RequestState::awaiting_human);
}

// The view after each transition: only the decision members, the capability
// summary and the result move; the secret side of a capability never shows.
TEST(LaneRules, TheViewFollowsEveryTransitionInItsDeclaredOrder) {
    LocalActionRequest request = prepared("larq-1");
    const auto view = [&request] { return build_local_action_request_view(request); };

    // Comparing the whole text pins the order of the keys, which the checks further down cannot
    // see because converting to json sorts them.
    const std::string fresh = declared_json_text(view());
    EXPECT_EQ(fresh,
              R"({"schema":"kelvanor.local_action_request.v0",)"
              R"("contract_version":"2026-07-28-native-consent-v1","request_id":"larq-1",)"
              R"("session_id":"als-1","client_id":"codex","client_label":"Codex",)"
              R"("mcp_client_name":"",)"
              R"("action":"export_report","state":"awaiting_human","created_at_ms":10,)"
              R"("updated_at_ms":10,"plan":{"a":true,"b":1.0,)"
              R"("schema":"kelvanor.local_action_plan.v0"},"plan_sha256":")" +
                  std::string(64, 'f') +
                  R"(","human_decision":"not_recorded","decision_channel":"none",)"
                  R"("execution_confirmation_channel":"none","capability_expires_at_ms":null,)"
                  R"("capability_consumed":false,"result":null,"privacy":{)"
                  R"("capability_secret_exposed":false,"credentials_exposed":false,)"
                  R"("export_content_exposed":false,"queue_persisted":false,)"
                  R"("raw_model_output_exposed":false,"raw_prompt_exposed":false}})");

    // Each step moves the request on; the view must follow it exactly.
    std::vector<LocalActionRequest> list = {request};
    // The expiry rule takes a vector, so the request lives in one. The steps change it through
    // this reference, which holds only as long as the list does not grow.
    LocalActionRequest& live = list[0];
    struct Row {
        std::string name;
        std::function<void()> step;
        std::string state;
        std::string human_decision;
        std::string execution_channel;
        json capability_expires_at_ms;
        bool consumed;
    };
    // Approval at 100 gives an expiry of 120'100, and the next step runs at exactly that time to
    // expire it. Approving again at 200'000 gives 320'000 with a new, unconsumed capability, which
    // the last two steps then use.
    const std::vector<Row> rows = {
        {"approved", [&] { test::approve_request(live, 100); }, "approved",
         "explicitly_approved_in_native_ui", "none", 120'100, false},
        {"expired", [&] { expire_stale_capabilities(list, 120'100); }, "expired",
         "capability_expired", "none", 120'100, false},
        {"approved again", [&] { test::approve_request(live, 200'000); }, "approved",
         "explicitly_approved_in_native_ui", "none", 320'000, false},
        {"executing",
         [&] {
             live.state = RequestState::executing;
             live.execution_confirmation_channel = "os_native_dialog";
             // This timestamp alone turns `capability_consumed` to true; the view shows the flag
             // but not the time.
             live.capability->consumed_at_ms = 200'500;
         },
         "executing", "explicitly_approved_in_native_ui", "os_native_dialog", 320'000, true},
        {"completed",
         [&] {
             live.state = RequestState::completed;
             live.result = json{{"success", true}};
         },
         "completed", "explicitly_approved_in_native_ui", "os_native_dialog", 320'000, true},
    };
    for (const auto& row : rows) {
        // The step has to run before the view is built, as the view is a snapshot and does not
        // follow later changes.
        row.step();
        const json shown(build_local_action_request_view(live));
        // The count holds in every row because a missing result is shown as null and its key is
        // not dropped.
        EXPECT_EQ(shown.size(), 20u) << row.name;
        EXPECT_EQ(shown["state"], row.state) << row.name;
        EXPECT_EQ(shown["human_decision"], row.human_decision) << row.name;
        EXPECT_EQ(shown["execution_confirmation_channel"], row.execution_channel) << row.name;
        EXPECT_EQ(shown["capability_expires_at_ms"], row.capability_expires_at_ms) << row.name;
        EXPECT_EQ(shown["capability_consumed"], row.consumed) << row.name;
        const std::string text = shown.dump();
        // Searching the dumped text finds a leak at any depth, in the plan or the result too. The
        // last two entries are field names of LocalActionCapability that the view must not carry.
        for (const char* hidden : {"cap-aaaa", "eeeeeeee", "issued_at_ms", "secret_sha256"})
            EXPECT_EQ(text.find(hidden), std::string::npos) << row.name << ": " << hidden;
    }
    // Checked after the loop because only the last step sets a result.
    EXPECT_EQ(json(build_local_action_request_view(live))["result"], (json{{"success", true}}));
}

} // namespace
} // namespace kelvanor
