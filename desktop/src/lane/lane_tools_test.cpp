/*
 * Drives the action lane's five tools through call_lane_tool on an in-memory state and compares
 * accepted views and refusal texts word for word. The fixture installs one session and owns the
 * clock; its helpers build the params document and unwrap either half of the outcome. State
 * carries over between the calls of a test, so queue sizes, stored requests and clock moves depend
 * on the order of the steps. Where a test needs a state that the tools cannot reach, such as
 * approved or executing, it edits the stored request directly.
 */
#include "lane/lane_tools.hpp"

#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "lane/lane_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The id that SetUp installs and that `call` sends by default. A call made with another id is a
// call from a stale session.
constexpr const char* kSession = "als-0123456789abcdef01234567";

// A lane in memory, its clock in the test's hand.
class LaneTools : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works on a lane without a
    // session.
    void SetUp() override { ASSERT_TRUE(state->install(test::lane_session(kSession)).has_value()); }

    // Leaving `arguments` out and sending null are different inputs. std::nullopt omits the
    // member, which an install answers with "Modele requis."; json(nullptr) sends an explicit
    // null, which is refused earlier with "Arguments d'action requis.". The default is an empty
    // object.
    McpOutcome call(const std::string& name, std::optional<json> arguments = json::object(),
                    const std::string& session = kSession) {
        json params = {{"name", name}};
        if (arguments)
            params["arguments"] = *arguments;
        return call_lane_tool(*state, &params, session);
    }
    // The structured view of a successful call, its text checked against it.
    json view(const McpOutcome& outcome) {
        // An unexpected refusal is recorded with its message, then null is returned, because
        // ADD_FAILURE does not leave the function. The caller goes on with that null.
        if (const auto* error = std::get_if<JsonRpcError>(&outcome)) {
            ADD_FAILURE() << error->message;
            return nullptr;
        }
        const json& result = std::get<json>(outcome);
        EXPECT_EQ(result["isError"], false);
        // The view is sent twice, as structured content and as text. The text is parsed before the
        // comparison, so spacing and member order do not matter, but a member present on one side
        // alone does.
        EXPECT_EQ(json::parse(result["content"][0]["text"].get<std::string>()),
                  result["structuredContent"]);
        EXPECT_EQ(result["content"][0]["type"], "text");
        return result["structuredContent"];
    }
    // Returns a marker instead of failing when the call was accepted, so the caller's EXPECT_EQ
    // shows the marker beside the refusal it wanted. The code is checked here as well, which ties
    // each refusal read through this helper to -32602.
    static std::string refusal(const McpOutcome& outcome) {
        const auto* error = std::get_if<JsonRpcError>(&outcome);
        if (!error)
            return "<accepted>";
        EXPECT_EQ(error->code, -32602) << error->message;
        return error->message;
    }
    // Needs no arguments, so it is the shortest way to a waiting request. Each call appends a new
    // request and uses up one of the session's places.
    std::string prepare_export() {
        return view(call("kelvanor_prepare_report_export"))["request_id"];
    }

    // Declared before `state` because the lane's clock reads it through `this`. Members are
    // destroyed in reverse order, so the clock value outlives this fixture's hold on the lane.
    std::atomic<std::uint64_t> now{test::kLaneStart};
    std::shared_ptr<ActionLaneState> state =
        std::make_shared<ActionLaneState>([this] { return now.load(); });
};

// One prepare call and its result. A row with an error is compared by that text alone; `target`
// counts only when `error` is empty.
struct PrepareRow {
    std::string name;
    std::string tool;
    std::optional<json> arguments; // nullopt: no `arguments` member
    std::string error;             // empty: accepted
    json target = nullptr;         // the plan's target when accepted
};

// The rows also fix the order of the checks. {"model": "bad name", "path": "/tmp"} breaks two
// rules and is refused for the unknown member, so member names are checked before the model's
// form. "llama3:8b" is well formed and fails later, at the lookup in the frozen scope.
TEST_F(LaneTools, PrepareToolsCheckArgumentsAgainstTheFrozenScope) {
    const std::string install = "kelvanor_prepare_model_install";
    const std::string bench = "kelvanor_prepare_benchmark";
    const std::string report = "kelvanor_prepare_report_export";
    // The expected texts depend on the frozen entries of the fixture session: mistral:7b exists in
    // both runtimes but is installed in wsl alone, and Qwen3:8b is installed in native. An install
    // of mistral:7b therefore needs a runtime, while a benchmark, which looks at installed copies,
    // finds a single match without one. Changing those entries changes several rows.
    const std::vector<PrepareRow> rows = {
        {"null arguments", install, json(nullptr), "Arguments d'action requis."},
        {"array arguments", bench, json::array(), "Arguments d'action requis."},
        {"no arguments", install, std::nullopt, "Modele requis."},
        {"numeric model", install, json{{"model", 7}}, "Modele requis."},
        {"unknown member first", install, json{{"model", "bad name"}, {"path", "/tmp"}},
         "Argument non autorise dans le plan Action Lane."},
        {"bad model name", install, json{{"model", "bad name"}}, "Nom de modèle Ollama invalide."},
        {"option-like model", bench, json{{"model", "-v"}}, "Nom de modèle Ollama invalide."},
        {"not in scope", install, json{{"model", "llama3:8b"}},
         "Modele absent du snapshot autorise par l'application."},
        {"two runtimes", install, json{{"model", "mistral:7b"}},
         "Runtime requis car ce modele existe dans plusieurs runtimes."},
        {"numeric runtime is ignored", install, json{{"model", "mistral:7b"}, {"runtime", 5}},
         "Runtime requis car ce modele existe dans plusieurs runtimes."},
        {"unknown runtime", install, json{{"model", "mistral:7b"}, {"runtime", "docker"}},
         "Runtime local non autorise."},
        {"installed at start", install, json{{"model", " QWEN3:8B "}},
         "Ce modele etait deja installe dans le snapshot fige au demarrage."},
        {"wsl alias selects the installed copy", install,
         json{{"model", "mistral:7b"}, {"runtime", "OLLAMA-WSL"}},
         "Ce modele etait deja installe dans le snapshot fige au demarrage."},
        {"install in the chosen runtime", install,
         json{{"model", "  MISTRAL:7b "}, {"runtime", "Windows"}}, "",
         json{{"model", "mistral:7b"}, {"runtime", "native"}}},
        {"benchmark needs an installed copy", bench,
         json{{"model", "mistral:7b"}, {"runtime", "native"}},
         "Modele absent du snapshot autorise par l'application."},
        {"benchmark picks the one installed runtime", bench, json{{"model", " mistral:7b "}}, "",
         json{{"model", "mistral:7b"},
              {"runtime", "wsl"},
              {"protocol", "kelvanor.local_action_benchmark.v1"},
              {"prompt_profile", "fixed_short_french_v1"}}},
        {"benchmark keeps the frozen spelling", bench, json{{"model", "qwen3:8B"}}, "",
         json{{"model", "Qwen3:8b"},
              {"runtime", "native"},
              {"protocol", "kelvanor.local_action_benchmark.v1"},
              {"prompt_profile", "fixed_short_french_v1"}}},
        {"export without arguments", report, std::nullopt, "",
         json{{"format", "markdown"},
              {"filename", "rapport.md"},
              {"destination", "downloads"},
              {"content_sha256", sha256_hex(test::kLaneReport)}}},
        {"numeric format is ignored", report, json{{"format", 7}}, "",
         json{{"format", "markdown"},
              {"filename", "rapport.md"},
              {"destination", "downloads"},
              {"content_sha256", sha256_hex(test::kLaneReport)}}},
        {"upper-case format", report, json{{"format", "MARKDOWN"}},
         "Seul le format markdown est autorise en v0."},
        {"export path", report, json{{"format", "markdown"}, {"filename", "x.md"}},
         "Argument non autorise dans le plan Action Lane."},
        {"export null arguments", report, json(nullptr), "Arguments d'action requis."},
    };
    for (const auto& row : rows) {
        const McpOutcome outcome = call(row.tool, row.arguments);
        // Refused rows stop here, since they have no view to unwrap.
        if (!row.error.empty()) {
            EXPECT_EQ(refusal(outcome), row.error) << row.name;
            continue;
        }
        const json shown = view(outcome);
        EXPECT_EQ(shown["plan"]["target"], row.target) << row.name;
        EXPECT_EQ(shown["state"], "awaiting_human") << row.name;
    }
    // Five rows have an empty error: one install, two benchmarks and two exports. All rows share
    // one lane, so a refused call that still appended its request would raise this count. An
    // accepted row added to the table must raise the expected number.
    const auto listed = state->list_requests();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 5u) << "refusals leave the queue unchanged";
}

// The plan is compared with a full literal, then its hash is recomputed from that literal. The
// second check adds something: json equality takes 1800 and 1800.0 as the same number, while the
// hash is taken over the written text.
TEST_F(LaneTools, PlansAreBuiltFromTheFrozenEntryAndHashedCanonically) {
    const json shown = view(call("kelvanor_prepare_model_install",
                                 json{{"model", "mistral:7b"}, {"runtime", "native"}}));
    // Nothing is probed during a prepare, so members that describe the live machine, such as
    // runtime_ready and storage_free_gb, are present with null instead of being left out. A reader
    // can then tell an unknown value from a missing member, and the member set stays part of the
    // hash.
    const json expected_plan = {
        {"schema", "kelvanor.local_action_plan.v0"},
        {"contract_version", "2026-07-28-native-consent-v1"},
        {"action", "install_model"},
        {"target", {{"model", "mistral:7b"}, {"runtime", "native"}}},
        {"preflight",
         {{"snapshot_source", "frozen_at_lane_start"},
          {"snapshot_model_installed", false},
          {"live_probes_run_during_prepare", false},
          {"native_preflight_required_before_execution", true},
          {"runtime_ready", nullptr},
          {"model_already_installed", nullptr},
          {"storage_free_gb", nullptr},
          {"storage_scope", nullptr},
          {"storage_source", nullptr},
          {"storage_path_exposed", false},
          {"estimated_download_gb", 4.1},
          {"estimated_upper_gb", nullptr},
          {"required_free_gb", 10.5},
          {"storage_warning", true}}},
        {"effects", {"download_model_layers", "write_ollama_model_store"}},
        {"limits",
         {{"timeout_seconds", 1800},
          {"shell_exposed", false},
          {"arbitrary_url_exposed", false},
          {"arbitrary_path_exposed", false}}},
        {"consent",
         {{"human_required", true},
          {"client_cannot_approve", true},
          {"capability_ttl_seconds", 120},
          {"one_use", true}}},
    };
    EXPECT_EQ(shown["plan"], expected_plan);
    EXPECT_EQ(shown["plan_sha256"], sha256_hex(canonical_text(expected_plan)));
    EXPECT_EQ(shown["action"], "install_model");
    EXPECT_EQ(shown["client_label"], "Codex « local »");
    EXPECT_EQ(shown["created_at_ms"], test::kLaneStart);
    EXPECT_EQ(shown["updated_at_ms"], test::kLaneStart);
    const std::string id = shown["request_id"];
    // The prefix "larq-" takes 5 characters, which leaves 24 for the part that tells requests
    // apart: 5 + 24 = 29.
    EXPECT_EQ(id.size(), 29u);
    EXPECT_TRUE(id.starts_with("larq-"));

    const json bench = view(call("kelvanor_prepare_benchmark", json{{"model", "qwen3:8b"}}));
    // The outer parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(bench["plan"]["limits"], (json{{"timeout_seconds", 60},
                                             {"downloads", 0},
                                             {"prompt_from_client", false},
                                             {"raw_output_returned_to_client", false}}));
    // This compares arrays, so the order of the effects counts as well as their names.
    EXPECT_EQ(bench["plan"]["effects"],
              (json{"load_model", "run_fixed_benchmark", "measure_generation"}));

    // The explicit format equals the default, so both calls give the same plan and the same hash.
    // The request id lies outside the plan; it tells two equal plans apart, and the hash cannot
    // serve as a key for requests.
    const json first = view(call("kelvanor_prepare_report_export"));
    const json second = view(call("kelvanor_prepare_report_export", json{{"format", "markdown"}}));
    EXPECT_NE(first["request_id"], second["request_id"]);
    EXPECT_EQ(first["plan_sha256"], second["plan_sha256"]);
    EXPECT_FALSE(first["plan"].contains("preflight"));
    // The plan describes the frozen report by its byte count here and by its SHA-256 in the
    // target, which is enough to recognise the content without carrying it.
    EXPECT_EQ(first["plan"]["limits"]["bytes"], test::kLaneReport.size());
    EXPECT_EQ(first.dump().find("Pret pour"), std::string::npos) << "the report never leaves";
}

// Both tools run through the same refusal table, so a change to how one of them reads its id must
// hold for the other too.
TEST_F(LaneTools, GetAndCancelReadTheTrimmedIdAndRefuseWhatTheyCannotDo) {
    const std::string id = prepare_export();
    // Three stages show in the table. Null or a bare string is no argument object; a missing,
    // numeric or malformed id is invalid; a well-formed id that names no request is not found. "x"
    // reaches the last stage although it lacks the "larq-" prefix, so the form check does not ask
    // for the prefix, while the slash in "larq/1" fails it.
    const std::vector<std::pair<std::optional<json>, std::string>> refusals = {
        {json(nullptr), "Arguments requis."},
        {json("larq"), "Arguments requis."},
        {std::nullopt, "Identifiant de demande invalide."},
        {json{{"request_id", 42}}, "Identifiant de demande invalide."},
        {json{{"request_id", "larq/1"}}, "Identifiant de demande invalide."},
        {json{{"request_id", id}, {"force", true}},
         "Argument non autorise dans le plan Action Lane."},
        {json{{"request_id", "x"}}, "Demande Action Lane introuvable."},
    };
    for (const char* tool : {"kelvanor_get_action_request", "kelvanor_cancel_action_request"})
        for (const auto& [arguments, error] : refusals)
            EXPECT_EQ(refusal(call(tool, arguments)), error) << tool << " " << error;

    const json read =
        view(call("kelvanor_get_action_request", json{{"request_id", "  " + id + " "}}));
    EXPECT_EQ(read["request_id"], id);

    // Moves the clock so that the update time can be told from the creation time: after the cancel
    // the first reads kLaneStart + 5 and the second stays at kLaneStart.
    now += 5;
    const json cancelled = view(call("kelvanor_cancel_action_request", json{{"request_id", id}}));
    EXPECT_EQ(cancelled["state"], "cancelled");
    EXPECT_EQ(cancelled["human_decision"], "cancelled_by_requesting_client");
    EXPECT_EQ(cancelled["decision_channel"], "mcp_requesting_client");
    EXPECT_EQ(cancelled["updated_at_ms"], test::kLaneStart + 5);
    EXPECT_EQ(cancelled["created_at_ms"], test::kLaneStart);
    EXPECT_EQ(cancelled["plan"], read["plan"]);

    // Only waiting and approved requests can be withdrawn.
    const std::vector<std::pair<RequestState, std::string>> states = {
        {RequestState::cancelled, "cancelled"}, {RequestState::rejected, "rejected"},
        {RequestState::expired, "expired"},     {RequestState::executing, "executing"},
        {RequestState::completed, "completed"}, {RequestState::failed, "failed"},
    };
    // One request serves all six states, because the edit overwrites whatever the previous pass
    // stored. The edit bypasses the lane's own transitions and sets the state alone; the decision
    // fields left by the cancel above remain.
    for (const auto& [stored, name] : states) {
        ASSERT_TRUE(test::change_request(*state, id,
                                         [&](LocalActionRequest& r, auto&) { r.state = stored; }));
        EXPECT_EQ(refusal(call("kelvanor_cancel_action_request", json{{"request_id", id}})),
                  "Demande non annulable dans l'etat " + name + ".");
    }
}

// Two approved requests are needed because reading a due request settles it as expired, and an
// expired request can no longer be cancelled. One is kept for get and the other for cancel.
TEST_F(LaneTools, CapabilityExpiryShowsInGetWhileCancelStillFindsItApproved) {
    const std::string read_first = prepare_export();
    const std::string cancel_first = prepare_export();
    for (const auto& id : {read_first, cancel_first})
        ASSERT_TRUE(test::change_request(*state, id, [&](LocalActionRequest& r, auto&) {
            test::approve_request(r, now.load());
        }));
    // Derived from a second reading of the clock, which matches the approval time because nothing
    // moves the clock in between.
    const std::uint64_t due = now.load() + kCapabilityLifetimeMs;

    // The two readings sit on either side of the limit: at due - 1 the approval still holds, and
    // at due itself it has lapsed, so the expiry instant is already outside the lifetime.
    now = due - 1;
    EXPECT_EQ(view(call("kelvanor_get_action_request", json{{"request_id", read_first}}))["state"],
              "approved");
    now = due;
    // Cancel never runs the expiry step: the due request is still approved.
    const json cancelled =
        view(call("kelvanor_cancel_action_request", json{{"request_id", cancel_first}}));
    EXPECT_EQ(cancelled["state"], "cancelled");
    // A cancel clears the capability's expiry, whereas the expired request below keeps its own as
    // a record of when it lapsed. Neither capability was consumed.
    EXPECT_EQ(cancelled["capability_expires_at_ms"], nullptr);
    EXPECT_EQ(cancelled["capability_consumed"], false);

    const json expired =
        view(call("kelvanor_get_action_request", json{{"request_id", read_first}}));
    EXPECT_EQ(expired["state"], "expired");
    EXPECT_EQ(expired["human_decision"], "capability_expired");
    EXPECT_EQ(expired["decision_channel"], "system_timeout");
    EXPECT_EQ(expired["capability_expires_at_ms"], due);
    EXPECT_EQ(expired["capability_consumed"], false);
    EXPECT_EQ(expired["updated_at_ms"], due);
}

TEST_F(LaneTools, ASessionTakesFortyEightPreparesInItsWholeLife) {
    // Each request is cancelled before the next is prepared, so no more than one is ever waiting.
    // If a cancel gave its place back, the export after the loop would be accepted.
    for (std::size_t i = 0; i < kLaneRequestLimit; ++i) {
        const std::string id = prepare_export();
        view(call("kelvanor_cancel_action_request", json{{"request_id", id}}));
    }
    EXPECT_EQ(refusal(call("kelvanor_prepare_report_export")), "File Action Lane pleine.");
    // The limit is shared by the actions: exports alone filled the queue, and a benchmark is
    // refused too.
    EXPECT_EQ(refusal(call("kelvanor_prepare_benchmark", json{{"model", "qwen3:8b"}})),
              "File Action Lane pleine.");
}

// The steps build on one another: a stale session id, then the expiry, a stopped lane, a new
// session and at last a broken state. Moving a step changes which refusal comes first.
TEST_F(LaneTools, SessionsExpiryAndTheLockDecideBeforeArguments) {
    const std::string id = prepare_export();
    const std::string older = "als-ffffffffffffffffffffffff";

    // A stale thread of an older session is refused by every tool.
    EXPECT_EQ(refusal(call("kelvanor_prepare_report_export", json::object(), older)),
              "Session Action Lane invalide ou expiree.");
    // The id names an existing request of the installed session, so the session mismatch alone
    // explains this refusal.
    EXPECT_EQ(refusal(call("kelvanor_get_action_request", json{{"request_id", id}}, older)),
              "Session Action Lane invalide.");
    EXPECT_EQ(refusal(call("kelvanor_cancel_action_request", json{{"request_id", id}}, older)),
              "Session Action Lane invalide.");

    // At the expiry prepare refuses, while get and cancel still answer.
    now = test::kLaneExpiry;
    EXPECT_EQ(refusal(call("kelvanor_prepare_report_export")),
              "Session Action Lane invalide ou expiree.");
    EXPECT_EQ(view(call("kelvanor_get_action_request", json{{"request_id", id}}))["state"],
              "awaiting_human");

    // A lane that expires between the two sections of a prepare: the clock
    // moves on by one millisecond at every reading.
    std::uint64_t tick = test::kLaneExpiry - 2;
    // Successive readings give kLaneExpiry - 2, kLaneExpiry - 1, kLaneExpiry and so on. The first
    // section must still read a time before the expiry and the second one at or after it. The
    // margin of two thus depends on how often the clock is read on the way, and an added reading
    // can bring up the ordinary expiry refusal instead.
    ActionLaneState racing([&tick] { return tick++; });
    ASSERT_TRUE(racing.install(test::lane_session(kSession)).has_value());
    json params = {{"name", "kelvanor_prepare_report_export"}};
    EXPECT_EQ(refusal(call_lane_tool(racing, &params, kSession)),
              "Session Action Lane remplacee pendant le preflight.");
    // The second section refuses before it appends, so the plan prepared by the first leaves no
    // trace in the queue.
    auto none = racing.list_requests();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    ASSERT_TRUE(state->stop().has_value());
    // These arguments carry an unknown member and a model outside the scope, and the clock still
    // stands at the expiry. The stopped lane is reported ahead of all three.
    EXPECT_EQ(refusal(call("kelvanor_prepare_model_install", json{{"model", "x"}, {"y", 1}})),
              "Action Lane arretee.");
    EXPECT_EQ(refusal(call("kelvanor_get_action_request", json{{"request_id", id}})),
              "Action Lane arretee.");

    // The clock must go back first. At kLaneExpiry the new session would already be expired, and
    // the export would be refused for that instead of for its missing report.
    now = test::kLaneStart;
    ASSERT_TRUE(state->install(test::lane_session(kSession, false)).has_value());
    EXPECT_EQ(refusal(call("kelvanor_prepare_report_export")),
              "Aucun rapport fige dans l'application.");
    // For the export, `request_id` is an argument outside its plan, yet the answer names the
    // broken state, so that check also comes before the arguments.
    state->mark_broken();
    for (const char* tool : {"kelvanor_prepare_report_export", "kelvanor_get_action_request",
                             "kelvanor_cancel_action_request"})
        EXPECT_EQ(refusal(call(tool, json{{"request_id", id}})), "Etat Action Lane indisponible.")
            << tool;
}

// These refusals come from the dispatcher, before a tool is chosen. A null params pointer stands
// for a call without params and is answered like params of the wrong type.
TEST_F(LaneTools, ParamsNamesAndTheCatalogue) {
    const json array_params = json::array();
    EXPECT_EQ(refusal(call_lane_tool(*state, &array_params, kSession)),
              "tools/call params object required");
    EXPECT_EQ(refusal(call_lane_tool(*state, nullptr, kSession)),
              "tools/call params object required");
    const json numeric_name = {{"name", 3}};
    EXPECT_EQ(refusal(call_lane_tool(*state, &numeric_name, kSession)), "tools/call name required");
    // The queue can be filled, read and withdrawn from here, but a request to approve is answered
    // as an unknown tool, with the name repeated.
    EXPECT_EQ(refusal(call("kelvanor_approve_action")),
              "Unknown Action Lane tool: kelvanor_approve_action");

    const json tools = lane_tool_list();
    // Fatal on purpose: the loop uses one index for both lists, so a difference in size would read
    // past the end of the names.
    ASSERT_EQ(tools.size(), kLaneToolNames.size());
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i]["name"], kLaneToolNames[i]);
        // Index 3 is the tool that reads a request. The hints are tied to its position, so
        // reordering the catalogue means changing this test and the indexes below.
        EXPECT_EQ(tools[i]["annotations"]["readOnlyHint"], i == 3);
        EXPECT_EQ(tools[i]["annotations"]["idempotentHint"], i == 3);
        EXPECT_EQ(tools[i]["annotations"]["title"], tools[i]["title"]);
        EXPECT_FALSE(tools[i].contains("outputSchema"));
    }
    // `format` is described but not required, in line with the accepted export without arguments.
    // The schema is stricter than the tool here: it asks for a string, while the tool ignores a
    // numeric format.
    EXPECT_EQ(tools[2]["inputSchema"],
              (json{{"type", "object"},
                    {"properties", {{"format", {{"type", "string"}, {"const", "markdown"}}}}},
                    {"additionalProperties", false}}));
    // The catalogue offers the two canonical names. The tool accepts more spellings, as the rows
    // with "Windows" and "OLLAMA-WSL" show.
    EXPECT_EQ(tools[0]["inputSchema"]["properties"]["runtime"]["enum"], (json{"native", "wsl"}));
    // Braces around one string make a one-element array, the shape that `required` has in a JSON
    // schema.
    EXPECT_EQ(tools[4]["inputSchema"]["required"], (json{"request_id"}));
    EXPECT_EQ(tools[3]["description"],
              "Lit l'etat expurge d'une demande Action Lane. Aucun secret, contenu export ou "
              "sortie brute n'est retourne.");
}

} // namespace
} // namespace kelvanor
