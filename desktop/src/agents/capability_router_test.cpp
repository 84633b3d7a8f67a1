/*
 * Tests the router from compiled plan to sealed result, along with its record readers, its
 * validator and the command body. Plans come from the real composer, so they carry a valid digest;
 * a test that needs an unusual plan changes it and seals it again, which lets the router's own
 * rule answer instead of the digest check. Most tests call the core directly with hand-made tools,
 * and the command body is given probes written as lambdas, so no agent program is started. The
 * clock readings are fixed, which is what allows the last test to compare a whole result with a
 * stored text. Several tables rely on the order of checks: one input breaks more than one rule and
 * the expected message names the first.
 */
#include "agents/capability_router.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "fakes/fake_agent_clis.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack/workstack_composer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace kelvanor {
namespace {

// A card as the board snapshot writes one, compiled by the composer itself.
json plan_for(std::optional<std::string> priority = std::nullopt, bool ready = true) {
    // Nothing is missing from the contract and the card is ready for an agent, so the plan
    // compiled from it is ready to route. The tests for blocked plans start by changing this
    // state.
    json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute"]}})");
    // A blocked card still compiles. The plan is valid but not ready, and the router answers it
    // with a status and not with an error.
    if (!ready)
        card["work_state"] = "blocked";
    // The clock is a constant, so the same arguments give the same plan and the same digest on
    // each run.
    const auto plan = compile_work_card_core(
        {"kelvanor.workstack_compile_request.v1", card, std::nullopt, priority},
        [] { return std::uint64_t{1767225600123}; });
    EXPECT_TRUE(plan.has_value()) << plan.error();
    // A failed compile is recorded by the expectation above and yields a null plan, which avoids
    // reading a value that is not there.
    return plan ? *plan : json();
}

// The plan changed and sealed again, as a hand-made plan would be.
json resealed(json plan, const std::function<void(json&)>& change) {
    // The change must come before the sealing. The other way round, the digest would no longer
    // match and the router would stop at "Empreinte Workstack incoherente." before reaching the
    // rule under test.
    change(plan);
    return *seal_document(std::move(plan), {.normalize = true}, {"x", "x", "x", {}});
}

RouteWorkstackCapabilitiesRequest request_for(json plan, std::optional<std::string> objective = {},
                                              std::vector<LocalModelCapabilityInput> models = {}) {
    RouteWorkstackCapabilitiesRequest r;
    r.schema = std::string(kCapabilityRouterRequestSchema);
    r.workstack = std::move(plan);
    r.objective_kind = std::move(objective);
    // With the default argument this sets an empty list, not an absent one. A test that needs
    // `installed_models` to be absent has to reset it.
    r.installed_models = std::move(models);
    return r;
}

CapabilityCandidate tool(std::string id, std::vector<std::string> capabilities,
                         bool available = true) {
    CapabilityCandidate c;
    c.id = std::move(id);
    c.provider = "openai";
    // Reads `c.id` and not the parameter, which has just been moved from.
    c.label = c.id + " label";
    c.kind = "official_cli";
    c.environment = "linux_native";
    c.available = available;
    c.executable = "codex";
    c.capabilities = std::move(capabilities);
    c.access_mode = "vendor_cli";
    c.cost_mode = "subscription_or_vendor_quota_unknown";
    c.auth = json::object();
    c.evidence = json::object();
    return c;
}

Result<CapabilityRouterResult> route(RouteWorkstackCapabilitiesRequest request,
                                     std::vector<CapabilityCandidate> tools = {}) {
    // Goes to the core without a probe, with a fixed clock reading that the expected texts repeat
    // as `generated_at_ms`.
    return route_capabilities_core(std::move(request), std::move(tools), 1767225600999);
}

json written(const CapabilityRouterResult& result) {
    // Passes through the written text, so the tests see what a reader of the reply would see,
    // numbers as printed included, and not the values held in memory.
    return json::parse(declared_json_text(capability_router_result_json(result)));
}

TEST(CapabilityRouterChecks, RefuseInTheirOrderBeforeAnyResult) {
    const json plan = plan_for();
    // One byte over the accepted length: the 256-byte reference in the next test is taken.
    const std::string ref257(257, 'a');
    struct Case {
        std::string name;
        RouteWorkstackCapabilitiesRequest request;
        std::string error;
    };
    // Each case begins with a fresh request for the same valid plan, so a change made for one case
    // cannot leak into another.
    auto with = [&](std::function<void(RouteWorkstackCapabilitiesRequest&)> change) {
        auto r = request_for(plan);
        change(r);
        return r;
    };
    // One model over the limit, and each of them has both a malformed reference and a negative
    // size. Getting the message about the count shows that the list's length is checked before its
    // entries.
    const std::vector<LocalModelCapabilityInput> sixty_five(65, {"/bad", std::nullopt, -1.0});
    std::vector<Case> cases{
        {"schema with a blank", with([](auto& r) { r.schema += " "; }),
         "Contrat Capability Router invalide."},
        {"null plan", with([](auto& r) { r.workstack = nullptr; }), "Contrat Workstack invalide."},
        {"executable plan", with([&](auto& r) {
             // Sealed again, so the refusal comes from the flag. The tampered plan in the next
             // case keeps its old digest and is refused for that instead.
             r.workstack = resealed(plan, [](json& p) { p["execution_enabled"] = true; });
         }),
         "Le Capability Router refuse un Workstack executable."},
        {"tampered plan", with([](auto& r) { r.workstack["workstack_id"] = "other"; }),
         "Empreinte Workstack incoherente."},
        {"empty mission", with([](auto& r) { r.objective_kind = ""; }),
         "Type de mission Capability Router inconnu."},
        {"blank mission", with([](auto& r) { r.objective_kind = " \u3000"; }),
         "Type de mission Capability Router inconnu."},
        {"coding", with([](auto& r) { r.objective_kind = "coding"; }),
         "Type de mission Capability Router inconnu."},
        {"capital priority", with([&](auto& r) {
             // Priorities are compared as written: "privacy" is accepted elsewhere in these tests,
             // the capitalised form is not. Mission types differ, since " CODE " is read as
             // "code".
             r.workstack = resealed(plan, [](json& p) { p["routing"]["priority"] = "Privacy"; });
         }),
         "Priorite Workstack inconnue."},
        {"65 models, checked before their references",
         with([&](auto& r) { r.installed_models = sixty_five; }),
         "Trop de modeles locaux dans le contrat Capability Router."},
        {"mission before priority", with([&](auto& r) {
             // Mission and priority are both wrong here, and the mission's message must win.
             r.objective_kind = "coding";
             r.workstack = resealed(plan, [](json& p) { p["routing"]["priority"] = "x"; });
         }),
         "Type de mission Capability Router inconnu."},
    };
    // Each reference breaks the accepted form in its own way: a leading slash, two dots, an empty
    // segment, an inner blank, nothing at all, only blanks, too many bytes, and a letter outside
    // ASCII.
    for (const std::string& bad : std::vector<std::string>{"/llama", "a..b", "a//b", "llama 3", "",
                                                           "   ", ref257, "x\u00e9"}) {
        cases.push_back({"reference " + bad, with([&](auto& r) {
                             r.installed_models = {{bad, std::nullopt, 1.0}};
                         }),
                         "Reference de modele local invalide."});
    }
    // The accepted range is 0 to 10000 with both ends included, as the next test shows with 0.0
    // and 10000.0. NaN needs a case of its own because it compares false with either bound, so a
    // test for "too small or too large" alone would let it pass.
    for (const double size : {-0.5, 10000.5, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
        cases.push_back({"size " + std::to_string(size), with([&](auto& r) {
                             r.installed_models = {{"llama3", std::nullopt, size}};
                         }),
                         "Taille de modele local invalide."});
    }
    // A later duplicate is checked before its id is looked up.
    cases.push_back(
        {"malformed duplicate", with([](auto& r) {
             r.installed_models = {{"llama3", std::nullopt, 1.0}, {"llama3", std::nullopt, -2.0}};
         }),
         "Taille de modele local invalide."});
    // Not const, because each request is moved into the router. Only the name and the expected
    // message are used afterwards.
    for (auto& c : cases) {
        const auto result = route(std::move(c.request));
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

TEST(CapabilityRouterLocalModels, RuntimesSizesAndDuplicatesGiveTheirCandidates) {
    const std::string ref256(256, 'q');
    // Seven models give six candidates, because the first two share an id once blanks are trimmed
    // and a missing runtime is read as native. "ollama-wsl", "wsl" and "wsl_default" select WSL
    // whatever their case or outer blanks. Other words fall back to native, among them the empty
    // one and "ollama_wsl" with an underscore.
    const auto result = route(request_for(plan_for(), " CODE ",
                                          {
                                              {" llama3.1:8b ", "ollama", 12.0},
                                              {"llama3.1:8b", std::nullopt, 3.5},
                                              {"llama3.1:8b", " Ollama-WSL ", 0.0},
                                              {"QWEN3:8b", "WSL", 10000.0},
                                              {"qwen3:8b", "wsl_default", std::nullopt},
                                              {"hermes3:8b", "ollama_wsl", 4.7},
                                              {ref256, "", std::nullopt},
                                          }));
    ASSERT_TRUE(result.has_value()) << result.error();
    // The mission type is trimmed and lower-cased before it is matched, and the result carries the
    // cleaned form.
    EXPECT_EQ(result->objective_kind, "code");
    std::vector<std::string> ids;
    for (const auto& c : result->candidates)
        ids.push_back(c.id);
    // Byte order puts "QWEN3" before "llama3.1" and "qwen3", since capitals sort below small
    // letters. The reference keeps its case in the id, so the two spellings remain two candidates.
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "local-model:ollama_native:hermes3:8b",
                       "local-model:ollama_native:llama3.1:8b",
                       "local-model:ollama_native:" + ref256,
                       "local-model:ollama_wsl:QWEN3:8b",
                       "local-model:ollama_wsl:llama3.1:8b",
                       "local-model:ollama_wsl:qwen3:8b",
                   }));
    const auto& llama = result->candidates[1];
    EXPECT_EQ(llama.label, "llama3.1:8b \u00b7 Ollama natif");
    // The first listing wins, with its size, sealed as an integer.
    EXPECT_EQ(llama.evidence["size_gb"].dump(), "12");
    EXPECT_EQ(llama.capabilities, (std::vector<std::string>{"analysis", "local_inference",
                                                            "privacy_local", "writing"}));
    // The name is matched without regard to case when capabilities are derived: "QWEN3" gets
    // "code" just as "qwen3" does.
    EXPECT_EQ(result->candidates[3].capabilities,
              (std::vector<std::string>{"analysis", "code", "local_inference", "privacy_local",
                                        "writing"}));
    EXPECT_EQ(result->candidates[3].label, "QWEN3:8b \u00b7 Ollama WSL");
    // A size of zero is a reported size and is written as 0; only a size that was not given
    // becomes null, as on the next line.
    EXPECT_EQ(result->candidates[4].evidence["size_gb"].dump(), "0");
    EXPECT_TRUE(result->candidates[5].evidence["size_gb"].is_null());
    EXPECT_EQ(result->candidates[0].evidence["size_gb"].dump(), "4.7");
    EXPECT_EQ(result->candidates[0].capabilities,
              (std::vector<std::string>{"analysis", "local_inference", "orchestration", "planning",
                                        "privacy_local", "writing"}));
    // Compares the whole candidate, so a member added to or dropped from a local model's evidence
    // or auth block fails here. Both sides are parsed, so this does not check the order of
    // members.
    EXPECT_EQ(written(*result)["candidates"][0],
              json::parse(R"({"id":"local-model:ollama_native:hermes3:8b","provider":"ollama",
                "label":"hermes3:8b · Ollama natif","kind":"local_model","environment":"ollama_native",
                "available":true,"version":null,"executable":"ollama",
                "capabilities":["analysis","local_inference","orchestration","planning","privacy_local","writing"],
                "access_mode":"local_inference","cost_mode":"local_energy",
                "auth":{"credentials_read_by_kelvanor":false,"owner":"local_runtime","quota_verified":false,"status":"not_required"},
                "evidence":{"command_path_returned":false,"credential_files_read_by_kelvanor":false,
                  "kind":"machine_scan_installed_model","network_request_by_kelvanor":false,
                  "size_gb":4.7,"status":"reported_installed"}})"));
}

TEST(CapabilityRouterScoring, PointsAndReasonsFollowTheRoleAndBonusTables) {
    // Used by several cases below: as a worker on a code mission all three capabilities count and
    // it scores 65, but as a verifier only "tests" does and it scores 25.
    const auto cli = tool("codex-cli:linux_native", {"code", "repository_edit", "tests"});
    CapabilityCandidate qwen, hermes;
    std::map<std::string, CapabilityCandidate> local;
    // The last argument leaves the size absent, and the ids "q" and "h" are only map keys for this
    // test. Scoring works from the declared capabilities, not from the model's name.
    local_model_candidate_evidence(local, "q", "qwen3:8b", "ollama_native", "Ollama natif", {});
    local_model_candidate_evidence(local, "h", "hermes3:8b", "ollama_native", "Ollama natif", {});
    qwen = local.at("q");
    hermes = local.at("h");
    // The rows hold references to the candidates, so `cli`, `qwen` and `hermes` must outlive the
    // table. Priority effects can be read by comparing rows: cost raises the CLI worker from 65 to
    // 73, so that bonus is 8, and privacy raises the Hermes planner from 57 to 82, so that one is
    // 25.
    const struct {
        std::string name;
        RoleScoringContext context;
        const CapabilityCandidate& candidate;
        std::int64_t score;
        std::vector<std::string> reasons;
    } cases[] = {
        {"cli worker",
         {"worker", "code", "balanced"},
         cli,
         65,
         {"capability:code", "capability:repository_edit", "capability:tests",
          "evidence:available"}},
        {"cli verifier",
         {"independent_verifier", "code", "balanced"},
         cli,
         25,
         {"capability:tests", "evidence:available"}},
        {"cli worker at cost",
         {"worker", "code", "cost"},
         cli,
         73,
         {"capability:code", "capability:repository_edit", "capability:tests",
          "priority:existing_cli_quota_unknown", "evidence:available"}},
        {"qwen worker for privacy",
         {"worker", "code", "privacy"},
         qwen,
         50,
         {"capability:code", "priority:privacy_local", "evidence:available"}},
        {"hermes planner",
         {"planner", "general", "balanced"},
         hermes,
         57,
         {"capability:planning", "capability:analysis", "role:orchestration",
          "evidence:available"}},
        {"hermes planner for privacy",
         {"planner", "general", "privacy"},
         hermes,
         82,
         {"capability:planning", "capability:analysis", "role:orchestration",
          "priority:privacy_local", "evidence:available"}},
        {"qwen worker at cost",
         {"worker", "general", "cost"},
         qwen,
         65,
         {"capability:analysis", "capability:writing", "priority:local_energy",
          "evidence:available"}},
    };
    for (const auto& c : cases) {
        const auto scored = score_role_candidate(c.context, c.candidate);
        ASSERT_TRUE(scored.has_value()) << c.name;
        EXPECT_EQ(scored->score, c.score) << c.name;
        // The order of reasons is part of the result: matched capabilities first, then the role
        // bonus, then the priority bonus, with "evidence:available" at the end.
        EXPECT_EQ(scored->reasons, c.reasons) << c.name;
    }
    // Not eligible, unavailable, or an unknown role: nothing.
    EXPECT_FALSE(score_role_candidate({"independent_verifier", "code", "privacy"}, qwen));
    // The model declares analysis and writing, but neither makes a candidate eligible for audit
    // work. Without an eligibility capability there is no score at all, not a low one.
    EXPECT_FALSE(score_role_candidate({"worker", "audit", "balanced"}, qwen));
    EXPECT_FALSE(score_role_candidate({"planner", "code", "balanced"}, qwen));
    EXPECT_FALSE(score_role_candidate({"reviewer", "code", "balanced"}, cli));
    // Copied from the tool that scores 65 in this very role, with only the flag changed, so the
    // refusal can come from nothing else.
    auto off = cli;
    off.available = false;
    EXPECT_FALSE(score_role_candidate({"worker", "code", "balanced"}, off));
}

TEST(CapabilityRouterRoles, StatusesTiesAndTheVerifierKeptApartFromTheWorker) {
    // The order in which roles are filled and unresolved ones are listed.
    const std::vector<std::string> all = {"planner", "worker", "independent_verifier"};
    const auto status_of = [](const CapabilityRouterResult& r) { return r.routing["status"]; };

    // Only the code tool: worker, no planner, and no verifier but the worker.
    const auto partial =
        route(request_for(plan_for(), "code"),
              {tool("codex-cli:linux_native", {"code", "repository_edit", "tests"})});
    ASSERT_TRUE(partial.has_value()) << partial.error();
    EXPECT_EQ(status_of(*partial), "proposal_partial");
    // The tool declares no planning, so the planner stays open. It could verify thanks to "tests",
    // but it already holds the worker role, and with no second candidate the verifier stays open
    // as well.
    EXPECT_EQ(partial->routing["unresolved_roles"], json({"planner", "independent_verifier"}));
    // Unresolved roles leave no gap in the array, so the worker comes first here although the
    // planner is handled before it.
    EXPECT_EQ(partial->routing["assignments"][0]["candidate_id"], "codex-cli:linux_native");
    EXPECT_EQ(partial->routing["assignments"][0]["score"], 65);

    // Ties go to the smaller id in byte order, a proper prefix first; the
    // verifier takes the next of its own ranking; the planner may repeat.
    const auto complete =
        route(request_for(plan_for(), "audit"),
              {tool("b-tool", {"audit", "planning"}), tool("a-tool-x", {"audit", "planning"}),
               tool("a-tool", {"audit", "planning"}), tool("off", {"audit"}, false)});
    ASSERT_TRUE(complete.has_value());
    EXPECT_EQ(status_of(*complete), "proposal_complete");
    std::vector<std::string> chosen;
    for (const auto& a : complete->routing["assignments"])
        chosen.push_back(a["candidate_id"]);
    // In the order planner, worker, verifier. The three available tools declare the same
    // capabilities and so tie in each ranking, where "a-tool" sorts before "a-tool-x" and
    // "b-tool". It becomes planner and worker; the verifier must differ from the worker and falls
    // to "a-tool-x".
    EXPECT_EQ(chosen, (std::vector<std::string>{"a-tool", "a-tool", "a-tool-x"}));
    EXPECT_TRUE(complete->routing["unresolved_roles"].empty());
    EXPECT_EQ(
        complete->routing["assignments"][0],
        json::parse(R"({"role":"planner","candidate_id":"a-tool","candidate_label":"a-tool label",
                "score":25,"confidence":"declared_capability_match",
                "reasons":["capability:planning","evidence:available"],"task_execution_started":false})"));

    // No worker: the verifier ranking is not filtered.
    const auto verifier_only = route(request_for(plan_for(), "research"), {tool("t", {"tests"})});
    // "tests" qualifies the tool to verify but not to plan or to do research, so this is the only
    // assignment and sits at index 0.
    EXPECT_EQ(verifier_only->routing["assignments"][0]["role"], "independent_verifier");

    // The tool declares a useful capability but is unavailable, which leaves the same outcome as
    // having no tool. This status is kept apart from a blocked plan, where candidates are not the
    // problem.
    const auto none = route(request_for(plan_for()), {tool("t", {"analysis"}, false)});
    EXPECT_EQ(status_of(*none), "no_eligible_capability");
    EXPECT_EQ(none->routing["unresolved_roles"], json(all));

    // Readiness counts only as the boolean true. The text "true", null and the number 1 each block
    // the plan, and the call still succeeds: being blocked is a status in a sealed result, not an
    // error.
    for (const json& ready : {json("true"), json(nullptr), json(1)}) {
        const json plan = resealed(plan_for(), [&](json& p) { p["readiness"]["ready"] = ready; });
        // The tool could fill roles on a ready plan, so the empty assignments below come from the
        // readiness alone.
        const auto blocked = route(request_for(plan), {tool("t", {"analysis", "audit"})});
        ASSERT_TRUE(blocked.has_value()) << blocked.error();
        EXPECT_EQ(status_of(*blocked), "workstack_blocked");
        EXPECT_EQ(blocked->routing["workstack_ready"], false);
        EXPECT_TRUE(blocked->routing["assignments"].empty());
        EXPECT_EQ(blocked->routing["unresolved_roles"], json(all));
    }
    // The same status reached without a hand-made plan, from a card the composer itself judged not
    // ready.
    EXPECT_EQ(status_of(*route(request_for(plan_for(std::nullopt, false)))), "workstack_blocked");

    // A priority that is not text routes as balanced.
    const json numbered = resealed(plan_for(), [](json& p) { p["routing"]["priority"] = 3; });
    // Only text is matched against the known priorities, so the number 3 is accepted where an
    // unknown word would be refused.
    EXPECT_TRUE(route(request_for(numbered)).has_value());
}

// The adapter policy keeps Claude Code, Hermes Agent and Kimi Code to
// detection: none of them is proposed to carry a code mission out, whatever
// it declares; Codex CLI and a local coding model may be. A tool whose id
// only starts like a forbidden adapter's is another adapter.
TEST(CapabilityRouterRoles, TheWorkerIsNeverAToolThePolicyKeepsToDetection) {
    // Enough for all three roles on a code mission, so a tool that is passed over as worker is not
    // passed over for lack of a capability.
    const std::vector<std::string> code_tool = {"analysis", "audit",           "code",
                                                "planning", "repository_edit", "tests"};
    struct Case {
        const char* name;
        std::vector<CapabilityCandidate> tools;
        std::vector<LocalModelCapabilityInput> models;
        json worker; // the candidate id, or null when the role stays unresolved
    };
    // In the first case both tools score the same, and "claude-code" sorts before "codex-cli", so
    // the tie rule alone would choose it; getting the second shows that the policy is applied
    // before the ranking. In the fourth case "claude-code-fork" is accepted, so an adapter is
    // recognised by the whole part of its id before the colon and not by a prefix.
    const std::vector<Case> cases{
        {"claude beside codex",
         {tool("claude-code:linux_native", code_tool), tool("codex-cli:linux_native", code_tool)},
         {},
         "codex-cli:linux_native"},
        {"claude beside a coding model",
         {tool("claude-code:linux_native", code_tool)},
         {{"qwen2.5-coder:7b", "", 4.0}},
         "local-model:ollama_native:qwen2.5-coder:7b"},
        {"claude, kimi and hermes alone",
         {tool("claude-code:linux_native", code_tool), tool("kimi-code:wsl_default", code_tool),
          tool("hermes-agent:linux_native", code_tool)},
         {},
         nullptr},
        {"another adapter named alike",
         {tool("claude-code-fork:linux_native", code_tool)},
         {},
         "claude-code-fork:linux_native"},
        {"codex alone", {tool("codex-cli:linux_native", code_tool)}, {}, "codex-cli:linux_native"},
    };
    for (const auto& c : cases) {
        const auto routed = route(request_for(plan_for(), "code", c.models), c.tools);
        ASSERT_TRUE(routed.has_value()) << c.name << ": " << routed.error();
        // Stays null when no assignment has the worker role, which is what a case expecting an
        // unresolved worker compares against.
        json worker = nullptr;
        for (const auto& a : routed->routing["assignments"])
            if (a["role"] == "worker")
                worker = a["candidate_id"];
        EXPECT_EQ(worker, c.worker) << c.name;
    }
    // Held to detection, a tool may still be proposed to plan and to review.
    const auto alone =
        route(request_for(plan_for(), "code"), {tool("claude-code:linux_native", code_tool)});
    ASSERT_TRUE(alone.has_value());
    // Only the worker is open, so the one tool took both other roles. The rule that keeps verifier
    // and worker apart has nothing to exclude when there is no worker.
    EXPECT_EQ(alone->routing["unresolved_roles"], json({"worker"}));
}

TEST(CapabilityRouterResult, TheSealedResultIsWrittenInOrderAndPassesItsOwnCheck) {
    const json plan = plan_for("privacy");
    // The size 12.0 is chosen because it is sealed as the integer 12: the digest and the second
    // writing further down would both differ if the number changed form on the way.
    const auto result = route(request_for(plan, std::nullopt, {{"hermes3:8b", "", 12.0}}),
                              {tool("codex-cli:linux_native", {"audit", "code", "tests"})});
    ASSERT_TRUE(result.has_value()) << result.error();
    const std::string text = declared_json_text(capability_router_result_json(*result));
    // A search limited to position 0 succeeds only when the text starts with this prefix. It fixes
    // the declared order of the top-level members, and shows the other order too: inside
    // `workstack_ref` the keys are sorted, so "integrity_digest" comes first.
    EXPECT_EQ(
        text.rfind(
            R"({"schema":"kelvanor.capability_router_result.v1","contract_version":"2026-07-12","router":"kelvanor-capability-router-v0","generated_at_ms":1767225600999,"dry_run":true,"execution_started":false,"credentials_read":false,"repository_scanned":false,"repository_modified":false,"network_called":false,"workstack_ref":{"integrity_digest":")",
            0),
        0U)
        << text.substr(0, 300);
    const json document = json::parse(text);
    // The result refers to its plan by these three values only; the plan itself is not copied into
    // it.
    EXPECT_EQ(document["workstack_ref"], (json{{"workstack_id", plan["workstack_id"]},
                                               {"integrity_digest", plan["integrity"]["digest"]},
                                               {"source_key", "planka:card-ready-1"}}));
    // Computed from the parsed text and not from the struct, as a later consumer would do, so the
    // seal has to survive being written and read.
    EXPECT_EQ(canonical_digest_without(document, {"integrity"}), document["integrity"]["digest"]);
    EXPECT_TRUE(validate_capability_router_result(document).has_value());
    EXPECT_EQ(document["routing"]["status"], "proposal_complete");
    // The Hermes model as planner: 57 points from its capabilities, role and availability, plus 25
    // for the privacy priority carried by the plan.
    EXPECT_EQ(document["routing"]["assignments"][0]["score"], 82);
    // Reading the reply back and writing it again gives the same text.
    EXPECT_EQ(declared_json_text(
                  capability_router_result_json(*CapabilityRouterResult::from_value(document))),
              text);
}

TEST(CapabilityRouterResult, TheValidatorNamesTheFirstBrokenRule) {
    // Gives a complete proposal in which the second assignment is the worker and the third the
    // verifier. The changes below address them by these positions.
    const auto routed = route(request_for(plan_for(), "audit"),
                              {tool("a", {"audit", "planning"}), tool("b", {"audit"})});
    ASSERT_TRUE(routed.has_value());
    const json good = written(*routed);
    using Change = std::function<void(json&)>;
    // The changed documents are not sealed again, so each of them would fail the digest rule as
    // well. A message from an earlier rule therefore also shows that it ran first, and the cases
    // that end in the digest message show that the earlier rules let the change through.
    const struct {
        const char* name;
        Change change;
        std::string message;
    } cases[] = {
        {"dry run as text", [](json& d) { d["dry_run"] = "true"; },
         "Contrat Capability Router non conforme au mode simulation."},
        {"network called", [](json& d) { d["network_called"] = true; },
         "Contrat Capability Router non conforme au mode simulation."},
        {"schema", [](json& d) { d.erase("schema"); },
         "Contrat Capability Router non conforme au mode simulation."},
        {"no policy", [](json& d) { d.erase("policy"); },
         "Politique Capability Router non conforme."},
        {"merge", [](json& d) { d["policy"]["merge"] = nullptr; },
         "Politique Capability Router non conforme."},
        {"no gate", [](json& d) { d["policy"]["human_approval_required_before_execution"] = 1; },
         "Gate humaine Capability Router absente."},
        {"routing null", [](json& d) { d["routing"] = nullptr; },
         "Affectations Capability Router absentes."},
        {"started", [](json& d) { d["routing"]["assignments"][1].erase("task_execution_started"); },
         "Une affectation Capability Router a demarre une execution."},
        {"not an object", [](json& d) { d["routing"]["assignments"].push_back(false); },
         "Une affectation Capability Router a demarre une execution."},
        {"same candidate",
         [](json& d) {
             // Copies the worker's id onto the verifier.
             d["routing"]["assignments"][2]["candidate_id"] =
                 d["routing"]["assignments"][1]["candidate_id"];
         },
         "Le worker et le verificateur doivent rester distincts."},
        {"both without id",
         [](json& d) {
             // One id is missing and the other is a number. Both are read as "no id" and so count
             // as equal, which the validator refuses.
             d["routing"]["assignments"][1].erase("candidate_id");
             d["routing"]["assignments"][2]["candidate_id"] = 7;
         },
         "Le worker et le verificateur doivent rester distincts."},
        {"digest 63", [](json& d) { d["integrity"]["digest"] = std::string(63, 'a'); },
         "Empreinte Capability Router absente."},
        {"digest 65", [](json& d) { d["integrity"]["digest"] = std::string(65, 'a'); },
         "Empreinte Capability Router absente."},
        {"detect only changed", [](json& d) { d["policy"]["detect_only"] = false; },
         "Empreinte Capability Router incoherente."},
        {"upper-case digest",
         [](json& d) {
             // Still 64 characters, so it passes the length rule. The comparison is by exact text,
             // and the computed digest uses small letters.
             std::string digest = d["integrity"]["digest"];
             // The cast matters because `std::toupper` is undefined for a negative value, which a
             // plain char can hold.
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             d["integrity"]["digest"] = digest;
         },
         "Empreinte Capability Router incoherente."},
        {"later worker is not compared",
         [](json& d) {
             // Adds a second worker that has the verifier's id. Only the first assignment of each
             // role is compared, so the rule on distinct roles stays silent and the digest
             // answers.
             json extra = d["routing"]["assignments"][1];
             extra["candidate_id"] = d["routing"]["assignments"][2]["candidate_id"];
             d["routing"]["assignments"].push_back(extra);
         },
         "Empreinte Capability Router incoherente."},
        {"empty assignments", [](json& d) { d["routing"]["assignments"] = json::array(); },
         "Empreinte Capability Router incoherente."},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so a document never carries more than its own change.
        json document = good;
        c.change(document);
        const auto checked = validate_capability_router_result(document);
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error(), c.message) << c.name;
    }
    // A document that is not an object fails the contract first; the shape
    // rule stands behind the digest rule only for the record's sake.
    EXPECT_EQ(validate_capability_router_result(json::array()).error(),
              "Contrat Capability Router non conforme au mode simulation.");
}

TEST(CapabilityRouterRecords, RequestsReadFromBothFormsAndRefuseLooseNumbers) {
    const json plan = plan_for();
    const std::string bad = "invalid";
    // An object may leave optional members out, while an array must have exactly six values, with
    // null where an optional one is absent. The type errors also show that nothing is converted:
    // 4.0 is not an integer, "yes" is not a boolean and "12" is not a number.
    const struct {
        const char* name;
        json value;
        std::string error; // empty: read
    } cases[] = {
        {"only schema and plan", {{"schema", "s"}, {"workstack", plan}}, ""},
        {"positional", json::array({"s", plan, nullptr, nullptr, nullptr, nullptr}), ""},
        {"five values", json::array({"s", plan, nullptr, nullptr, nullptr}),
         "invalid length 5, expected struct RouteWorkstackCapabilitiesRequest with 6 elements"},
        {"seven values", json::array({"s", plan, nullptr, nullptr, nullptr, nullptr, nullptr}),
         "invalid length 7, expected fewer elements in array"},
        {"null plan", {{"schema", "s"}, {"workstack", nullptr}}, ""},
        {"no plan", {{"schema", "s"}}, "missing field `workstack`"},
        {"timeout 4.0",
         {{"schema", "s"}, {"workstack", 1}, {"timeout_seconds", 4.0}},
         "invalid type: floating point `4.0`, expected u64"},
        {"timeout -1",
         {{"schema", "s"}, {"workstack", 1}, {"timeout_seconds", -1}},
         "invalid value: integer `-1`, expected u64"},
        {"include_wsl text",
         {{"schema", "s"}, {"workstack", 1}, {"include_wsl", "yes"}},
         "invalid type: string \"yes\", expected a boolean"},
        {"models as object",
         {{"schema", "s"}, {"workstack", 1}, {"installed_models", json::object()}},
         "invalid type: map, expected a sequence"},
        {"size as text",
         {{"schema", "s"},
          {"workstack", 1},
          {"installed_models", {{{"model_ref", "m"}, {"size_gb", "12"}}}}},
         "invalid type: string \"12\", expected f64"},
        {"model of two values",
         {{"schema", "s"},
          {"workstack", 1},
          {"installed_models", json::array({json::array({"m", nullptr})})}},
         "invalid length 2, expected struct LocalModelCapabilityInput with 3 elements"},
        {"text", "request",
         "invalid type: string \"request\", expected struct RouteWorkstackCapabilitiesRequest"},
    };
    for (const auto& c : cases) {
        const auto read = RouteWorkstackCapabilitiesRequest::from_value(c.value);
        if (c.error.empty()) {
            EXPECT_TRUE(read.has_value()) << c.name << ": " << read.error();
        } else {
            ASSERT_FALSE(read.has_value()) << c.name;
            EXPECT_EQ(read.error(), c.error) << c.name;
        }
    }
    // The two forms may be mixed in one list: the first model is an array of three values, the
    // second an object with only its reference.
    const auto models = RouteWorkstackCapabilitiesRequest::from_value(
        {{"schema", "s"},
         {"workstack", 1},
         {"installed_models", {json::array({"m", "wsl", 12}), {{"model_ref", "n"}}}},
         {"timeout_seconds", 0}});
    ASSERT_TRUE(models.has_value());
    // Written as the integer 12 in the input; a floating-point member takes integers, while an
    // integer member refuses 4.0.
    EXPECT_EQ(models->installed_models->at(0).size_gb, 12.0);
    EXPECT_EQ(models->installed_models->at(1).runtime, std::nullopt);
    // Zero is read as given. Raising it to the lower limit is left to the command body, tested
    // further down.
    EXPECT_EQ(models->timeout_seconds, 0U);
}

TEST(CapabilityRouterRecords, TheResultReaderWantsEverySeventeenMembers) {
    const json good = written(*route(request_for(plan_for())));
    json no_privacy = good;
    no_privacy.erase("privacy");
    EXPECT_EQ(CapabilityRouterResult::from_value(no_privacy).error(), "missing field `privacy`");
    json exponent = good;
    // The value is a whole number but is stored as floating point, and the reader goes by the
    // type: 1000 would be read, 1e3 is not.
    exponent["generated_at_ms"] = 1e3;
    EXPECT_FALSE(CapabilityRouterResult::from_value(exponent).has_value());
    json extra = good;
    // Accepted on reading, then gone from the next writing, since the record has no place for it.
    extra["test_marker"] = true;
    EXPECT_FALSE(written(*CapabilityRouterResult::from_value(extra)).contains("test_marker"));
    // Twelve values, with the evidence left off. The array form names no members, so a short one
    // is refused by its length and not by a missing field.
    json candidate_twelve = json::array(
        {"id", "p", "l", "k", "e", true, nullptr, "x", json::array(), "a", "c", nullptr});
    EXPECT_EQ(CapabilityCandidate::from_value(candidate_twelve).error(),
              "invalid length 12, expected struct CapabilityCandidate with 13 elements");
    // Everything but the version. `auth` and `evidence` are null, which is enough for required
    // members of free form: they have to be present, not filled.
    json no_version = {{"id", "i"},         {"provider", "p"},       {"label", "l"},
                       {"kind", "k"},       {"environment", "e"},    {"available", true},
                       {"executable", "x"}, {"capabilities", {"a"}}, {"access_mode", "a"},
                       {"cost_mode", "c"},  {"auth", nullptr},       {"evidence", nullptr}};
    EXPECT_EQ(CapabilityCandidate::from_value(no_version)->version, std::nullopt);
    no_version["available"] = "true";
    EXPECT_EQ(CapabilityCandidate::from_value(no_version).error(),
              "invalid type: string \"true\", expected a boolean");
}

TEST(CapabilityRoutingCommandBody, ChecksThePlanBeforeProbingAndClampsTheLimit) {
    const json plan = plan_for();
    // Keeps the arguments of each probe call. The last entry shows what the command passed on, and
    // the size shows whether it probed at all.
    std::vector<std::pair<bool, std::int64_t>> probes;
    const AgentCliProbe probe =
        [&](bool include_wsl,
            std::chrono::seconds limit) -> Result<std::vector<CapabilityCandidate>> {
        probes.emplace_back(include_wsl, limit.count());
        return std::vector<CapabilityCandidate>{};
    };
    auto request = request_for(plan);
    // Pairs of requested and used seconds. An absent limit becomes 4, 0 and 1 rise to 2, 5 is
    // kept, and 9 and 100 fall to 8. The request says nothing about WSL, so each call is also
    // expected to include it.
    for (const auto& [given, used] :
         std::vector<std::pair<std::optional<std::uint64_t>, std::int64_t>>{
             {std::nullopt, 4}, {0, 2}, {1, 2}, {5, 5}, {9, 8}, {100, 8}}) {
        request.timeout_seconds = given;
        ASSERT_TRUE(route_workstack_capabilities(request, probe).has_value());
        EXPECT_EQ(probes.back(), (std::pair<bool, std::int64_t>{true, used}));
    }
    request.include_wsl = false;
    ASSERT_TRUE(route_workstack_capabilities(request, probe).has_value());
    EXPECT_FALSE(probes.back().first);

    // Taken after the accepted requests, so the comparison after the two refused ones shows that
    // neither reached the probe.
    const auto probed = probes.size();
    auto bad_schema = request_for(plan);
    bad_schema.schema += " ";
    EXPECT_EQ(route_workstack_capabilities(bad_schema, probe).error(),
              "Contrat Capability Router invalide.");
    auto executable = request_for(resealed(plan, [](json& p) { p["execution_enabled"] = true; }));
    EXPECT_EQ(route_workstack_capabilities(executable, probe).error(),
              "Le Capability Router refuse un Workstack executable.");
    EXPECT_EQ(probes.size(), probed) << "a refused request started a probe";

    // The kind of error the standard library throws when the system cannot start another thread.
    // The command must turn it into a result and not let it escape.
    const AgentCliProbe throwing =
        [](bool, std::chrono::seconds) -> Result<std::vector<CapabilityCandidate>> {
        throw std::system_error(EAGAIN, std::generic_category());
    };
    // An ordinary failure gives the same message as an exception, and the probe's own text "x"
    // does not reach the caller.
    const AgentCliProbe failing =
        [](bool, std::chrono::seconds) -> Result<std::vector<CapabilityCandidate>> {
        return fail("x");
    };
    EXPECT_EQ(route_workstack_capabilities(request_for(plan), throwing).error(),
              "Detection Capability Router interrompue.");
    EXPECT_EQ(route_workstack_capabilities(request_for(plan), failing).error(),
              "Detection Capability Router interrompue.");
}

// The page's tests read this routing as the window would receive it: the
// stand-in CLIs answering natively, WSL absent, two local models. Set
// KELVANOR_UPDATE_FIXTURES=1 to write it again after a deliberate change.
TEST(CapabilityRouterResult, ThePageFixtureIsWhatTheRouterBuilds) {
    // Answers in place of the real programs. The WSL test comes first, so every launch there
    // fails, whatever the program; natively "hermes" cannot be launched, "kimi" gives no output
    // and a failing result, and the others print a version.
    const AgentCliLauncher launch = [](AgentCliPlace place, ProcessCommand command,
                                       std::chrono::seconds,
                                       std::string_view) -> Result<ProcessOutput> {
        if (place == AgentCliPlace::wsl || command.program == "hermes")
            return fail("Impossible de lancer: absent");
        if (command.program == "kimi")
            return ProcessOutput{"", "", 1, true};
        return ProcessOutput{command.program + " 1.2.3", "", 0, false};
    };
    std::vector<CapabilityCandidate> tools;
    // Each tool of the table is probed in both places, and the candidates that cannot be used are
    // kept as well, so the fixture also shows the page how a missing tool looks.
    for (const auto& row : agent_cli_table()) {
        for (const auto place : {AgentCliPlace::native, AgentCliPlace::wsl})
            tools.push_back(probe_agent_cli(row, place, std::chrono::seconds(4), launch));
    }
    const auto result =
        route(request_for(plan_for(), "code",
                          {{"qwen2.5-coder:7b", "ollama", 12.0}, {"hermes3:8b", "wsl", 4.7}}),
              tools);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Compared as text and not as parsed JSON, so the order of members and the form of numbers are
    // held fixed too.
    const std::string text = declared_json_text(capability_router_result_json(*result));
    const auto path = test::FakeAgentClis::fixture("capability-router-result.json");
    // Only a value starting with "1" rewrites the fixture; an unset or empty variable leaves it
    // alone. The writing comes before the comparison, so an update run compares with the file it
    // has just written.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, text + "\n");
    // The stored file ends with a newline that the reply itself does not have, so it is added on
    // both paths.
    EXPECT_EQ(test::read_text_file(path), text + "\n");
}

} // namespace
} // namespace kelvanor
