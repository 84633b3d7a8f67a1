/*
 * Checks the agent runtime doctor through its public entry points, with a launcher that swaps the
 * Hermes command for a scripted program and still runs it as a real process. A DoctorCase gives
 * the answers that differ from the ready set; report_for builds the fake and its environment, runs
 * inspect_agent_runtime, and hands back the parsed report with the program's call log. The table
 * test compares chosen members and the log, and ties the two together through the launch count.
 * Separate tests compare the whole report text, search it for planted input, throw from the
 * launcher, and decode the request.
 */
#include "agents/agent_runtime_doctor.hpp"

#include "fakes/fake_hermes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// Runs every question against the stand-in program. The WSL form is checked
// as built, then either refused as on Linux or run by the stand-in under the
// place "wsl".
DoctorEnv fake_env(const test::FakeHermes& fake, bool in_wsl, bool native,
                   std::chrono::milliseconds limit) {
    DoctorEnv env;
    // One number serves as both the query and the audit limit, so a case that shortens it shortens
    // every question of the run.
    env.query_limit = limit;
    env.audit_limit = limit;
    // A fixed time makes `observed_at_ms` predictable, which the test that compares the whole
    // report text depends on.
    env.clock = [] { return std::uint64_t{1'770'000'000'123}; };
    // The lambda holds `fake` by reference, so the environment must not outlive the FakeHermes it
    // was built from. Its own `limit` parameter is the one the doctor passes for this launch; the
    // outer one is not captured.
    env.launch = [&fake, in_wsl, native](HermesPlace place, ProcessCommand line,
                                         std::chrono::milliseconds limit) -> HermesRun {
        if (place == HermesPlace::wsl) {
            // These are EXPECT and not ASSERT because a fatal gtest assertion returns void, which
            // a lambda that returns a HermesRun cannot do. The size is tested first so that the
            // two index reads stay within the vector.
            EXPECT_EQ(line.program, "wsl.exe");
            EXPECT_TRUE(line.args.size() > 2 && line.args[0] == "--exec" &&
                        line.args[1] == "hermes");
            if (!in_wsl) {
                return launch_hermes_on_linux(place, std::move(line), limit);
            }
            line.args.erase(line.args.begin(), line.args.begin() + 2);
            // The place shows up as the prefix of the logged call, which is how a case tells `wsl:
            // --version` from `native: --version`.
            line.env_set["HERMES_FAKE_PLACE"] = "wsl";
        } else {
            EXPECT_EQ(line.program, "hermes");
        }
        line.program = native || place == HermesPlace::wsl
                           ? (test::FakeHermes::program_dir() / "hermes").string()
                           : "/nonexistent/hermes";
        // Adds the fake's own variables to those already set and replaces a variable of the same
        // name, so the doctor's command line keeps its other settings.
        for (const auto& [key, value] : fake.environment()) {
            line.env_set[key] = value;
        }
        // Runs a real process under the doctor's limit, so the case that hangs exercises the
        // actual timeout and kill.
        return capture_hermes_process(std::move(line), limit);
    };
    return env;
}

// The calls of a native run with the ready answers, in the order the doctor must make them; the
// vector comparison fails on a swapped pair as well as on a missing call. The auth question
// carries the provider answered earlier, so a case that changes the provider cannot reuse this
// list unchanged. It holds 11 entries, and the refused WSL probe before them brings the report's
// count to 12.
const std::vector<std::string> kReadyCalls{
    "native: --version",
    "native: config get model.provider",
    "native: config get model.default",
    "native: config get agent.reasoning_effort",
    "native: config get model.base_url",
    "native: auth status xai-oauth",
    "native: acp --check",
    "native: gateway status",
    "native: tools list",
    "native: profile list",
    "native: kanban stats --json",
};

// Keeps the order of the remaining calls. The text must match an entry exactly: a misspelt call
// removes nothing and returns the full list.
std::vector<std::string> ready_calls_without(const std::string& call) {
    std::vector<std::string> calls;
    for (const auto& c : kReadyCalls) {
        if (c != call) {
            calls.push_back(c);
        }
    }
    return calls;
}

// The cases fill this aggregate by position, so a new field belongs at the end; in the middle it
// would shift the values of existing rows. A row that needs a late field must spell out the ones
// before it, as the hanging ACP case does to reach `limit`.
struct DoctorCase {
    std::string name;
    std::map<std::string, std::string> answers = {}; // over the "ready" folder
    std::map<std::string, json> expect = {};         // JSON pointer to value
    std::vector<std::string> calls = {};             // empty: not checked
    bool consent = false;
    // False does not skip WSL: the doctor still tries it first, and that refused launch is part of
    // the expected count.
    bool in_wsl = false;
    bool native = true;
    // Long enough that a slow machine does not turn an ordinary answer into a timeout. Only the
    // case that is meant to time out sets a shorter one.
    std::chrono::milliseconds limit = 20s;
};

// Fills `calls` as a second result. The log is copied while the fake still exists, and after the
// run, when it is complete.
json report_for(const DoctorCase& c, std::vector<std::string>& calls) {
    test::FakeHermes fake(c.answers);
    const DoctorEnv env = fake_env(fake, c.in_wsl, c.native, c.limit);
    auto text = inspect_agent_runtime({c.consent}, env);
    // A failed run is recorded without leaving the function, so the text `null` below gives the
    // parser something valid in place of the missing report.
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error());
    calls = fake.calls();
    return json::parse(text.value_or("null"));
}

// Answers are keyed by file name and end in a newline, as a command would print them. With the
// default address the answer is a lone newline, which tests a command that succeeds with a blank
// value.
std::map<std::string, std::string> with_provider(const std::string& provider,
                                                 const std::string& base_url = "") {
    return {{"config-model.provider.out", provider + "\n"},
            {"config-model.base_url.out", base_url + "\n"}};
}

std::map<std::string, std::string> with(std::map<std::string, std::string> a,
                                        const std::map<std::string, std::string>& b) {
    // `insert` does not replace an existing key, so on a clash the first map wins. Passing a
    // provider answer in `b` on top of with_provider would have no effect.
    a.insert(b.begin(), b.end());
    return a;
}

TEST(AgentRuntimeDoctor, ReducesEachAnswerAndCountsEveryCommand) {
    // A model that looks like a file path must be withheld from the report, not shortened: the
    // member is null, the provider check warns and the overall status drops to attention. The
    // questions asked stay the same, so the full ready list is expected.
    const auto path_model = [](const std::string& model) {
        return DoctorCase{
            "path-like model " + model,
            {{"config-model.default.out", model + "\n"}},
            {{"/model/model", nullptr},
             {"/checks/2/level", "warn"},
             {"/checks/2/detail", "modèle non attesté via xai-oauth (subscription_oauth)."},
             {"/status", "attention"}},
            kReadyCalls};
    };
    const auto provider_case = [](const std::string& provider, const std::string& base_url,
                                  const std::string& cls, const std::string& auth) {
        return DoctorCase{"provider " + provider + " at " + base_url,
                          with_provider(provider, base_url),
                          {{"/model/provider_class", cls}, {"/model/authentication", auth}}};
    };
    // Varies text and exit code independently. Running is believed only with exit 0, so "Gateway
    // service is running" with code 3 is unknown, while "Gateway is not running" with code 3 is
    // stopped. The overall status must stay ready in each case, because the gateway is not needed
    // for it.
    const auto gateway_case = [](const std::string& text, const std::string& code,
                                 const std::string& state) {
        return DoctorCase{"gateway " + text,
                          {{"gateway.out", text + "\n"}, {"gateway.code", code}},
                          {{"/control/gateway", state}, {"/status", "ready"}}};
    };
    const std::string audit_call = "native: security audit --json --skip-plugins --skip-mcp";
    std::vector<std::string> consent_calls = kReadyCalls;
    // The audit must come after the 11 ready questions, so it is appended. With the refused WSL
    // probe, this gives the 13 commands that the consent case expects.
    consent_calls.push_back(audit_call);

    // Rows state only what differs from the ready answers. Some numbers need tracing. A tool line
    // counts when its state word is followed by two blanks, so of five lines one is enabled and
    // one disabled. The kanban total is 2+1+0+5 = 8 with the member -1 skipped; a float is skipped
    // too, but a repeated key voids the whole answer. Five findings include the bare 7, and
    // `medium` does not count as moderate. Where Hermes is absent, consent alone must not lead to
    // a network request.
    const std::vector<DoctorCase> cases{
        {"ready, no WSL",
         {},
         {{"/status", "ready"},
          {"/runtime/version", "v0.20.0 (2026.8.3)"},
          {"/runtime/environment", "native"},
          {"/model/authentication", "logged_in"},
          {"/model/reasoning_compatibility", "provider_managed"},
          {"/control/enabled_toolsets", 2},
          {"/control/disabled_toolsets", 1},
          {"/operations/profile_count", 2},
          {"/operations/kanban_total", 8},
          {"/security/status", "not_run_network_consent_required"},
          {"/evidence/commands_executed", 12},
          {"/evidence/network_request_made", false},
          {"/limits/2", "La vérification OSV n'a pas été lancée sans consentement réseau."}},
         kReadyCalls},
        {"installed in WSL and natively: WSL answers",
         {},
         {{"/runtime/environment", "wsl"},
          {"/checks/0/detail", "Hermes Agent v0.20.0 (2026.8.3) détecté en wsl."},
          {"/evidence/commands_executed", 11}},
         {"wsl: --version", "wsl: config get model.provider", "wsl: config get model.default",
          "wsl: config get agent.reasoning_effort", "wsl: config get model.base_url",
          "wsl: auth status xai-oauth", "wsl: acp --check", "wsl: gateway status",
          "wsl: tools list", "wsl: profile list", "wsl: kanban stats --json"},
         false,
         true},
        {"not installed anywhere",
         {},
         {{"/status", "not_detected"},
          {"/runtime/installed", false},
          {"/runtime/environment", "not_detected"},
          {"/control/acp", "not_detected"},
          {"/security/status", "not_run"},
          {"/evidence/commands_executed", 2},
          {"/evidence/network_request_made", false},
          {"/checks/0/level", "info"}},
         {},
         true,
         false,
         false},
        {"banners before the version line",
         {{"version.out", "Welcome to Hermes\n\n  Hermes Agent v0.9.1 (build 7)  \nmore\n"}},
         {{"/runtime/version", "v0.9.1 (build 7)"}}},
        {"control characters leave the version",
         {{"version.out", "Hermes Agent v1.2\x01\x7f\xc2\x85-rc\n"}},
         {{"/runtime/version", "v1.2-rc"}}},
        {"a version line that is only the prefix",
         {{"version.out", "   Hermes Agent   \n"}},
         {{"/status", "not_detected"}, {"/evidence/commands_executed", 2}},
         {"native: --version"}},
        {"a failing version probe", {{"version.code", "1"}}, {{"/status", "not_detected"}}},
        path_model("C:\\models\\x.gguf"),
        path_model("/opt/m.gguf"),
        path_model("~/m.gguf"),
        path_model("file:///m"),
        {"model.default empty: model.model is asked",
         {{"config-model.default.out", "\n  \n"}, {"config-model.model.out", "hermes3:8b\n"}},
         {{"/model/model", "hermes3:8b"}},
         {"native: --version", "native: config get model.provider",
          "native: config get model.default", "native: config get model.model",
          "native: config get agent.reasoning_effort", "native: config get model.base_url",
          "native: auth status xai-oauth", "native: acp --check", "native: gateway status",
          "native: tools list", "native: profile list", "native: kanban stats --json"}},
        {"a model with a path separator inside is kept",
         {{"config-model.default.out", "nousresearch/hermes-4\n"}},
         {{"/model/model", "nousresearch/hermes-4"}}},
        provider_case("Custom", "http://localhost:1234/v1", "local_loopback", "not_required"),
        provider_case("LMStudio", "HTTP://127.0.0.1", "local_loopback", "not_required"),
        provider_case("custom", "http://[::1]:8080/v1", "local_loopback", "not_required"),
        provider_case("custom", "https://[::1]", "local_loopback", "not_required"),
        provider_case("custom", "http://user@localhost:1234/v1", "custom_endpoint",
                      "not_inspected"),
        provider_case("custom", "http://[::1]:/v1", "custom_endpoint", "not_inspected"),
        provider_case("custom", "localhost:1234", "custom_endpoint", "not_inspected"),
        provider_case("custom", "http://192.168.1.5:1234/v1", "custom_endpoint", "not_inspected"),
        provider_case("custom", "", "custom_endpoint", "not_inspected"),
        provider_case("nous", "", "managed_subscription", "logged_in"),
        provider_case("nous-portal", "", "managed_subscription", "logged_in"),
        provider_case("copilot-acp", "", "subscription_oauth", "logged_in"),
        provider_case("github-copilot", "", "subscription_oauth", "logged_in"),
        provider_case("openai-codex", "", "subscription_oauth", "logged_in"),
        provider_case("anthropic", "", "api_or_managed", "not_inspected"),
        provider_case("openrouter", "", "api_or_managed", "not_inspected"),
        {"a local provider is never asked to log in",
         with_provider("custom", "http://localhost:1234/v1"),
         {},
         ready_calls_without("native: auth status xai-oauth")},
        {"a 65-character provider is cut to 64",
         with_provider(std::string(64, 'p') + "x"),
         {{"/model/provider", std::string(64, 'p')}}},
        {"a provider that reads as an option is dropped and never passed on",
         with_provider("-x"),
         {{"/model/provider", nullptr},
          {"/model/provider_class", "unknown"},
          {"/model/authentication", "not_inspected"}},
         ready_calls_without("native: auth status xai-oauth")},
        {"a provider with other characters is dropped",
         with_provider("xai oauth"),
         {{"/model/provider", nullptr}, {"/checks/2/level", "warn"}}},
        {"logged out, failing exit",
         {{"auth.out", "Not logged in.\n"}, {"auth.code", "1"}},
         {{"/model/authentication", "not_logged_in"}, {"/checks/3/level", "warn"}}},
        {"logged in is believed only on success",
         {{"auth.out", "logged in\n"}, {"auth.code", "1"}},
         {{"/model/authentication", "unknown"}}},
        {"logged out on standard error",
         {{"auth.out", ""}, {"auth.err", "Session Logged Out\n"}},
         {{"/model/authentication", "not_logged_in"}}},
        {"a high effort against hermes3 served locally",
         with(with_provider("custom", "http://localhost:11434/v1"),
              {{"config-model.default.out", "hermes3:8b\n"},
               {"config-agent.reasoning_effort.out", "high\n"}}),
         {{"/model/reasoning_compatibility", "incompatible_known"},
          {"/checks/4/level", "warn"},
          {"/checks/4/detail",
           "Le mode high est incompatible avec Hermes 3 local ; utiliser `none`."},
          {"/status", "attention"}}},
        {"no effort against hermes3 served locally",
         with(with_provider("custom", "http://localhost:11434/v1"),
              {{"config-model.default.out", "hermes3:8b\n"},
               {"config-agent.reasoning_effort.code", "1"}}),
         {{"/model/reasoning_effort", nullptr},
          {"/model/reasoning_compatibility", "disabled_compatible"},
          {"/checks/4/level", "ok"}}},
        {"effort off",
         with(with_provider("anthropic"), {{"config-agent.reasoning_effort.out", "Off\n"}}),
         {{"/model/reasoning_compatibility", "disabled_compatible"}}},
        {"XAI in capitals is not provider-managed",
         with_provider("XAI"),
         {{"/model/provider_class", "api_or_managed"},
          {"/model/reasoning_compatibility", "not_live_tested"},
          {"/checks/4/detail",
           "Mode medium configuré, compatibilité non testée sans appel modèle."}}},
        {"ACP check in lower case",
         {{"acp.out", "hermes acp check ok\n"}},
         {{"/control/acp", "unavailable"}, {"/checks/1/level", "bad"}, {"/status", "attention"}}},
        {"ACP check that hangs is killed at the limit",
         {{"acp.out", "Hermes ACP check OK\n"}, {"acp.sleep", "30"}},
         {{"/control/acp", "timeout"}, {"/status", "attention"}},
         {},
         false,
         false,
         true,
         3s},
        gateway_case("Active: active (running) since Mon", "0", "running"),
        gateway_case("Gateway service is running", "3", "unknown"),
        gateway_case("Gateway is not running", "3", "stopped"),
        gateway_case("Active: inactive (dead)", "0", "stopped"),
        gateway_case("no idea", "0", "unknown"),
        {"tool lines with one and two blanks",
         {{"tools.out", "a enabled  x\nb enabled x\nc enabled\nd disabled  y\ne  disabled \n"}},
         {{"/control/enabled_toolsets", 1}, {"/control/disabled_toolsets", 1}}},
        {"profiles without the marker",
         {{"profile.out", "default\npallivar\n"}},
         {{"/operations/profile_count", 0}, {"/operations/pallivar_profile_available", false}}},
        {"a dedicated profile",
         {{"profile.out", "\xE2\x97\x86 default\n  \xE2\x97\x86 Pallivar-missions\n"}},
         {{"/operations/profile_count", 2},
          {"/operations/pallivar_profile_available", true},
          {"/checks/6/level", "ok"}}},
        {"kanban with a negative member",
         {{"kanban.out",
           R"( {"by_status":{"ready":2,"running":1,"blocked":0,"done":5,"odd":-1}} )"}},
         {{"/operations/kanban_total", 8},
          {"/operations/kanban_ready", 2},
          {"/operations/kanban_running", 1},
          {"/operations/kanban_blocked", 0}}},
        {"kanban with a float",
         {{"kanban.out", R"({"by_status":{"ready":2.0,"done":3}})"}},
         {{"/operations/kanban_total", 3}, {"/operations/kanban_ready", 0}}},
        {"kanban with a repeated key",
         {{"kanban.out", R"({"by_status":{"ready":2,"ready":3}})"}},
         {{"/operations/kanban_total", 0}, {"/operations/kanban_ready", 0}}},
        {"kanban followed by other text",
         {{"kanban.out", R"({"by_status":{"ready":2}} done)"}},
         {{"/operations/kanban_total", 0}}},
        {"consent: a clear audit",
         {},
         {{"/security/status", "clear"},
          {"/security/network_check_requested", true},
          {"/checks/7/level", "ok"},
          {"/checks/7/detail", "OSV ne signale aucun avis connu dans le périmètre vérifié."},
          {"/evidence/network_request_made", true},
          {"/evidence/commands_executed", 13},
          {"/limits/2", "La vérification de dépendances a interrogé OSV avec les noms et "
                        "versions des paquets installés."}},
         consent_calls,
         true},
        {"consent: findings of mixed severities",
         {{"security.out", R"({"findings":[{"severity":"CRITICAL"},{"severity":"medium"},)"
                           R"({"severity":"low"},{"id":1},7]})"}},
         {{"/security/status", "findings"},
          {"/security/findings", 5},
          {"/security/critical", 1},
          {"/security/moderate", 0},
          {"/security/low", 1},
          {"/checks/7/level", "warn"},
          {"/checks/7/detail", "5 avis : 1 critique(s), 0 élevé(s), 0 modéré(s)."},
          {"/status", "attention"}},
         {},
         true},
        {"consent: no findings member",
         {{"security.out", R"({"packages": 12})"}},
         {{"/security/status", "clear"}},
         {},
         true},
        {"consent: invalid JSON",
         {{"security.out", "{findings: []}"}},
         {{"/security/status", "invalid_response"},
          {"/checks/7/level", "info"},
          {"/checks/7/detail", "La vérification OSV n'a pas produit de résultat exploitable."},
          {"/status", "ready"}},
         {},
         true},
        {"consent: a failing audit",
         {{"security.out", "{}"}, {"security.code", "1"}},
         {{"/security/status", "unavailable"}, {"/evidence/network_request_made", true}},
         {},
         true},
    };
    for (const auto& c : cases) {
        // Names the case in each failure message, since the rows share one test body and one set
        // of assertion lines.
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        const json report = report_for(c, calls);
        for (const auto& [pointer, value] : c.expect) {
            // `at` throws on a missing member, so an expected null means present and null, not
            // absent. Numbers compare by value in nlohmann::json, so a signed literal in the table
            // matches the unsigned number the parser produces.
            EXPECT_EQ(report.at(json::json_pointer(pointer)), value) << pointer;
        }
        // An empty list means unchecked, so a row cannot use it to demand that nothing ran; the
        // count below covers that, as 0 logged calls plus two failed probes give 2.
        if (!c.calls.empty()) {
            EXPECT_EQ(calls, c.calls);
        }
        // Every launch is counted: the program's own log, plus each probe
        // that could start nothing (WSL without it, a system without it).
        EXPECT_EQ(report["evidence"]["commands_executed"],
                  calls.size() + (c.in_wsl ? 0 : 1) + (c.native ? 0 : 1));
    }
}

// Compares the text and not parsed JSON, because parsing would hide a change in member order,
// which is part of what this test pins.
TEST(AgentRuntimeDoctor, TheReportKeepsItsMemberOrderAndItsTexts) {
    test::FakeHermes fake;
    const auto text = inspect_agent_runtime({false}, fake_env(fake, false, true, 20s));
    // Fatal here, because the next statement dereferences the result.
    ASSERT_TRUE(text.has_value()) << text.error();
    // The raw strings need the `j` delimiter: the texts contain a closing parenthesis followed by
    // a quote, as in `activé(s)"`, which would end a plain raw string early. The pieces are joined
    // with nothing between them, so each must carry its own comma. The time comes from the fixed
    // clock, and 12 commands are the 11 ready calls plus the refused WSL probe.
    EXPECT_EQ(
        *text,
        R"j({"schema_version":"kelvanor.agent_runtime_doctor.v1","status":"ready",)j"
        R"j("title":"Agent Runtime Doctor","headline":"Hermes Agent est prêt pour une intégration bornée.",)j"
        R"j("summary":"grok-4.5 · xai-oauth · ACP ready · 2 outil(s) activé(s)",)j"
        R"j("observed_at_ms":1770000000123,)j"
        R"j("runtime":{"installed":true,"name":"Hermes Agent","version":"v0.20.0 (2026.8.3)",)j"
        R"j("environment":"native","installation_path_exposed":false},)j"
        R"j("model":{"provider":"xai-oauth","provider_class":"subscription_oauth","model":"grok-4.5",)j"
        R"j("authentication":"logged_in","reasoning_effort":"medium",)j"
        R"j("reasoning_compatibility":"provider_managed","model_called":false},)j"
        R"j("control":{"acp":"ready","gateway":"running","enabled_toolsets":2,"disabled_toolsets":1},)j"
        R"j("operations":{"profile_count":2,"pallivar_profile_available":false,"kanban_total":8,)j"
        R"j("kanban_ready":3,"kanban_running":1,"kanban_blocked":0},)j"
        R"j("security":{"status":"not_run_network_consent_required","network_check_requested":false,)j"
        R"j("findings":0,"critical":0,"high":0,"moderate":0,"low":0,"unknown":0},)j"
        R"j("checks":[)j"
        R"j({"key":"runtime","level":"ok","label":"Runtime agentique","detail":"Hermes Agent v0.20.0 (2026.8.3) détecté en native."},)j"
        R"j({"key":"acp","level":"ok","label":"Contrôle ACP","detail":"Le protocole agent complet répond."},)j"
        R"j({"key":"provider","level":"ok","label":"Modèle et fournisseur","detail":"grok-4.5 via xai-oauth (subscription_oauth)."},)j"
        R"j({"key":"authentication","level":"ok","label":"Authentification","detail":"Le fournisseur OAuth annonce une session active."},)j"
        R"j({"key":"reasoning","level":"ok","label":"Mode de raisonnement","detail":"Le fournisseur gère le raisonnement ; aucun appel modèle n'a été lancé pour le tester."},)j"
        R"j({"key":"gateway","level":"ok","label":"Gateway","detail":"Le service de messagerie Hermes est actif."},)j"
        R"j({"key":"profiles","level":"info","label":"Isolation Pallivar","detail":"Aucun profil Pallivar dédié détecté ; le profil global ne doit pas être réutilisé pour les missions projet."},)j"
        R"j({"key":"security","level":"info","label":"Dépendances","detail":"Non vérifié : la requête OSV reste désactivée."}],)j"
        R"j("evidence":{"source":"hermes_official_cli_bounded","commands_executed":12,)j"
        R"j("network_request_made":false,"raw_output_persisted":false,"config_file_read_directly":false,)j"
        R"j("credentials_read":false,"session_content_read":false,"memory_content_read":false,)j"
        R"j("project_files_read":false,"personal_paths_exposed":false},)j"
        R"j("limits":["Aucun modèle n'a été appelé et aucune mission n'a été lancée.",)j"
        R"j("Aucun contenu de session, mémoire, projet ou credential n'a été lu.",)j"
        R"j("La vérification OSV n'a pas été lancée sans consentement réseau."]})j");
}

// Plants recognisable text in answers the doctor has to read and checks that it keeps only the
// conclusions drawn from them.
TEST(AgentRuntimeDoctor, NeitherPathNorRawOutputReachesTheReport) {
    // The address carries a host name, while the model and the gateway line both carry a home
    // path, so a leak through either of those two members is caught by the same search.
    test::FakeHermes fake({{"config-model.base_url.out", "http://secret-host.lan:9/v1\n"},
                           {"config-model.provider.out", "custom\n"},
                           {"config-model.default.out", "/home/ana/models/x.gguf\n"},
                           {"gateway.out", "Gateway /home/ana/.hermes not running\n"}});
    const auto text = inspect_agent_runtime({false}, fake_env(fake, false, true, 20s));
    ASSERT_TRUE(text.has_value()) << text.error();
    // Searches the whole serialized report, so a leak into a detail, summary or limit text is
    // found as well as one in the obvious member.
    EXPECT_EQ(text->find("secret-host"), std::string::npos);
    EXPECT_EQ(text->find("/home/ana"), std::string::npos);
    // The slash matters: the word "Gateway" alone is a legitimate check label in the report,
    // whereas "Gateway /" can only come from the command's output.
    EXPECT_EQ(text->find("Gateway /"), std::string::npos);
}

// A launcher that throws stands for a failure of the system itself, as opposed to a Hermes that is
// absent or answers badly, which must still produce a report.
TEST(AgentRuntimeDoctor, AThrowInsideTheRunIsTheCommandsFailure) {
    // The clock is left empty, which is allowed, since the run ends before its time could appear
    // in a report.
    DoctorEnv env;
    env.launch = [](HermesPlace, ProcessCommand, std::chrono::milliseconds) -> HermesRun {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const auto text = inspect_agent_runtime({true}, env);
    ASSERT_FALSE(text.has_value());
    // The expected ending is taken from the same error code, because the wording of system
    // messages differs between platforms.
    EXPECT_EQ(text.error(),
              "Diagnostic du runtime agentique interrompu: " +
                  std::make_error_code(std::errc::resource_unavailable_try_again).message());
}

// Exercises from_value alone, without a doctor run, and pins the exact error texts as well as the
// accepted shapes.
TEST(AgentRuntimeDoctorRequest, ObjectOrArrayWithOneBoolean) {
    struct Case {
        json value;
        // An empty optional marks a refusal, which keeps it distinct from an accepted request
        // whose flag is false.
        std::optional<bool> flag; // none: refused with `error`
        std::string error;
    };
    // The rows also fix which error wins. `[true, false]` is refused for its length, but `[1,
    // true]` for its first element, so that element is decoded before the length is judged. A bare
    // string is refused as the wrong shape, whereas the same string inside the object is refused
    // as the wrong type of flag.
    const std::vector<Case> cases{
        {json::object(), false, ""},
        {{{"allow_network_security_check", true}, {"other", nullptr}}, true, ""},
        {{{"allow_network_security_check", nullptr}},
         std::nullopt,
         "invalid type: null, expected a boolean"},
        {{{"allow_network_security_check", "true"}},
         std::nullopt,
         "invalid type: string \"true\", expected a boolean"},
        {"true", std::nullopt,
         "invalid type: string \"true\", expected struct AgentRuntimeDoctorRequest"},
        {nullptr, std::nullopt, "invalid type: null, expected struct AgentRuntimeDoctorRequest"},
        {json::array(), false, ""},
        {json::array({true}), true, ""},
        {json::array({true, false}), std::nullopt,
         "invalid length 2, expected fewer elements in array"},
        {json::array({1}), std::nullopt, "invalid type: integer `1`, expected a boolean"},
        {json::array({1, true}), std::nullopt, "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const auto request = AgentRuntimeDoctorRequest::from_value(c.value);
        if (c.flag) {
            // Fatal in both branches, because the following line reads the value or the error, and
            // each exists only in its own outcome.
            ASSERT_TRUE(request.has_value()) << request.error();
            EXPECT_EQ(request->allow_network_security_check, *c.flag);
        } else {
            ASSERT_FALSE(request.has_value());
            EXPECT_EQ(request.error(), c.error);
        }
    }
}

} // namespace
} // namespace kelvanor
