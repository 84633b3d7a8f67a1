/*
 * Checks the compiler from the decoding of a request to the checks on its finished reply. The
 * shared helpers turn a work card into a plan and a matching routing, put both in a request whose
 * choices are unset, and compile it under a fixed clock. The table-driven tests change a fresh
 * copy for each case, so cases do not affect one another. Where a case breaks two rules at once,
 * the expected message shows which check comes first. The last test alters a valid reply and turns
 * on whether its seals were made again after the change.
 */
#include "tolvenar/tolvenar_experiment.hpp"

#include "agents/capability_router.hpp"
#include "core/canonical_json.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_integrity.hpp"
#include "tolvenar/tolvenar_stacks.hpp"
#include "workstack/workstack_composer.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// A plan compiled by the composer and a routing made for it by the router,
// with the three agent tools available and one local model installed.
struct Inputs {
    json plan;
    json routing;
};

// Built from fixed text and fixed times. With ready false the card is marked blocked before it is
// compiled, so the plan is not ready and the routing, made from that plan, is tied to it. One
// request check relies on this: the routing from inputs(false) must be refused beside the plan
// from inputs().
Inputs inputs(bool ready = true) {
    json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute"]}})");
    if (!ready)
        card["work_state"] = "blocked";
    const json plan = *compile_work_card_core(
        {"kelvanor.workstack_compile_request.v1", card, std::nullopt, std::nullopt},
        [] { return std::uint64_t{1767225600123}; });
    // Only the id, the label copied from it and the capabilities differ between tools, so
    // availability, access and cost cannot be what sends a stack to one tool and not another.
    const auto tool = [](std::string id, std::vector<std::string> capabilities) {
        CapabilityCandidate c;
        c.id = std::move(id);
        c.provider = "openai";
        c.label = c.id;
        c.kind = "official_cli";
        c.environment = "linux_native";
        c.available = true;
        c.executable = "tool";
        c.capabilities = std::move(capabilities);
        c.access_mode = "vendor_cli";
        c.cost_mode = "subscription_or_vendor_quota_unknown";
        c.auth = json{{"status", "unknown"}};
        c.evidence = json::object();
        return c;
    };
    RouteWorkstackCapabilitiesRequest request;
    request.schema = std::string(kCapabilityRouterRequestSchema);
    request.workstack = plan;
    // This entry is what makes the candidate id local-model:ollama_native:qwen2.5-coder:7b known
    // to the routing. A request naming another model compiles, but with an unavailable stack.
    request.installed_models =
        std::vector<LocalModelCapabilityInput>{{"qwen2.5-coder:7b", "ollama_native", 4.0}};
    auto routed = route_capabilities_core(
        std::move(request),
        {tool("codex-cli:linux_native", {"code", "repository_edit", "tests"}),
         tool("claude-code:linux_native", {"audit", "tests", "code"}),
         tool("hermes-agent:linux_native", {"planning", "orchestration"})},
        1767225600999);
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. The
    // error text is read only when the check fails.
    EXPECT_TRUE(routed.has_value()) << routed.error();
    // The routing goes through its declared text and back, so the request holds plain JSON read
    // from that text and not the router's own record.
    return {plan, json::parse(declared_json_text(capability_router_result_json(*routed)))};
}

// The claim level, seed count, stacks and local model stay unset. A test that sets none of them
// therefore sees the compiler's defaults, among them an exploratory claim and three seeds.
CompileTolvenarRequest request_for(const Inputs& in) {
    CompileTolvenarRequest r;
    r.schema = std::string(kTolvenarCompileRequestSchema);
    r.benchmark_id = "vodavo-dizu-v1";
    r.workstack = in.plan;
    r.capability_routing = in.routing;
    return r;
}

// Gives a repeatable receipt: the same fill yields the same entropy, and another fill another
// suite. Fill 1 gives bytes 1, 8, 15 and so on, fill 9 gives 9, 16, 23. The cast wraps at 256, so
// with fill 1 the byte at index 37 is 1 + 259 = 260, stored as 4.
json receipt_of(std::uint8_t fill) {
    std::vector<std::uint8_t> entropy(hidden_suite_entropy_bytes(5));
    for (std::size_t i = 0; i < entropy.size(); ++i)
        entropy[i] = static_cast<std::uint8_t>(fill + i * 7);
    return *hidden_suite_receipt(*generate_hidden_suite(entropy, 5, 1));
}

// Compiles at the fixed time 42, so two replies can differ only through the request or the
// receipt. The ordered reply is parsed again into plain json, the type the result check takes, and
// this loses the declared member order. A test of that order has to call
// compile_tolvenar_experiment itself.
Result<json> compile(const CompileTolvenarRequest& request,
                     const std::optional<json>& receipt = std::nullopt) {
    const auto reply =
        TRY(compile_tolvenar_experiment(request, receipt, [] { return std::uint64_t{42}; }));
    return json::parse(reply.dump());
}

TEST(TolvenarCompileRequest, DecodesBothFormsAndNamesEachFault) {
    // The null workstack counts as present: decoding looks for the member and leaves its content
    // to the compile step. The unknown member comment is there to show that extra names are
    // ignored.
    const json object = {{"schema", "s"},
                         {"benchmark_id", "b"},
                         {"workstack", nullptr},
                         {"capability_routing", json::object()},
                         {"comment", "ignored"}};
    struct Case {
        const char* name;
        json value;
        const char* error; // nullptr: decodes
    };
    // Works on a copy, so the base object stays valid for the later cases.
    const auto with = [&](const char* key, json value) {
        json changed = object;
        changed[key] = std::move(value);
        return changed;
    };
    json no_routing = object;
    no_routing.erase("capability_routing");
    json no_benchmark = object;
    no_benchmark.erase("benchmark_id");
    // Two required members are now absent, and the error must name benchmark_id, the one declared
    // first.
    no_benchmark.erase("workstack");
    // Decoding settles types, not ranges: a seed count of 0 and an empty stack list pass here and
    // are refused by the compile step. A count of 2.0 fails although it is whole, since the number
    // must be written as an integer. In the array form the length must be exactly 8; the nulls in
    // the last four places stand for optional members that were not given.
    const Case cases[] = {
        {"extra member and null workstack", object, nullptr},
        {"seed_count 0 decodes", with("seed_count", 0), nullptr},
        {"empty stack list decodes", with("candidate_stacks", json::array()), nullptr},
        {"missing routing", no_routing, "missing field `capability_routing`"},
        {"first missing in fixed order", no_benchmark, "missing field `benchmark_id`"},
        {"seed_count -1", with("seed_count", -1), "invalid value: integer `-1`, expected u64"},
        {"seed_count 2.0", with("seed_count", 2.0),
         "invalid type: floating point `2.0`, expected u64"},
        {"number among stacks", with("candidate_stacks", json::array({"codex-solo", 7})),
         "invalid type: integer `7`, expected a string"},
        {"eight elements",
         json::array({"s", "b", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}), nullptr},
        {"seven elements", json::array({"s", "b", nullptr, nullptr, nullptr, nullptr, nullptr}),
         "invalid length 7, expected struct CompileTolvenarRequest with 8 elements"},
        {"a string", "x", "invalid type: string \"x\", expected struct CompileTolvenarRequest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = CompileTolvenarRequest::from_value(c.value);
        if (!c.error) {
            EXPECT_TRUE(decoded.has_value()) << decoded.error();
            continue;
        }
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
    }
    // A repeated member never reaches the decoder: the reader refuses it.
    EXPECT_FALSE(parse_json_strict(R"({"seed_count":1,"seed_count":2})").has_value());
}

// The expected texts fix the order of the checks as well as their wording, so moving a check in
// the compiler can fail a case even when the same requests are still refused.
TEST(TolvenarCompile, RequestChecksRefuseInTheirOrder) {
    const Inputs in = inputs();
    struct Case {
        const char* name;
        std::function<void(CompileTolvenarRequest&)> change;
        const char* error;
    };
    // The cases mark the edges of each range: one to four stacks and one to three seeds are
    // allowed. Five copies of codex-solo give the selection error and not the duplicate one, so
    // the count is checked before the names. A claim level must be in lower case, while a stack
    // name may be in any case. A local stack and a local model id must come together; either one
    // alone is refused.
    const Case cases[] = {
        {"schema before the plan",
         [](auto& r) {
             // Both the schema and the plan are wrong here, and the schema must be the one
             // reported.
             r.schema = "x";
             r.workstack = nullptr;
         },
         "Contrat de compilation Tolvenar invalide."},
        {"routing for another plan", [](auto& r) { r.capability_routing = inputs(false).routing; },
         "Capability Router et Workstack ne referencent pas le meme plan."},
        {"claim in capitals", [](auto& r) { r.claim_level = "Scientific"; },
         "Niveau de preuve Tolvenar inconnu."},
        {"empty stack list", [](auto& r) { r.candidate_stacks = std::vector<std::string>{}; },
         "Selection de stacks Tolvenar invalide."},
        {"five stacks",
         [](auto& r) { r.candidate_stacks = std::vector<std::string>(5, "codex-solo"); },
         "Selection de stacks Tolvenar invalide."},
        {"twice then unknown",
         [](auto& r) {
             // Names are trimmed and lowered before they are compared, so the second entry equals
             // the first. The duplicate must be reported although the third name is unknown.
             r.candidate_stacks = std::vector<std::string>{"codex-solo", " CODEX-SOLO ", "nope"};
         },
         "Stack Tolvenar dupliquee."},
        {"unknown stack", [](auto& r) { r.candidate_stacks = std::vector<std::string>{"  "}; },
         "Stack Tolvenar inconnue."},
        {"local stack without a model",
         [](auto& r) { r.candidate_stacks = std::vector<std::string>{"ollama-local"}; },
         "Candidat Ollama Tolvenar absent ou invalide."},
        {"model without the local stack",
         [](auto& r) { r.ollama_candidate_id = "local-model:ollama_native:x"; },
         "Candidat Ollama fourni sans stack locale."},
        {"seed count 0", [](auto& r) { r.seed_count = 0; }, "Nombre de seeds Tolvenar invalide."},
        {"seed count 4", [](auto& r) { r.seed_count = 4; }, "Nombre de seeds Tolvenar invalide."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompileTolvenarRequest request = request_for(in);
        c.change(request);
        EXPECT_EQ(compile(request).error(), c.error);
    }
    // The receipt is not sealed again after its blockers are emptied, yet the refusal must name
    // the blockers and not the stale seal.
    json bad_receipt = receipt_of(1);
    bad_receipt["readiness"]["blockers"] = json::array();
    EXPECT_EQ(compile(request_for(in), bad_receipt).error(),
              "Blocages du recu Hidden Suite incomplets.");
}

TEST(TolvenarCompile, ReadinessBlockersAndWarningsFollowTheInputs) {
    const Inputs ready = inputs();
    const Inputs blocked = inputs(false);
    struct Case {
        const char* name;
        // Points at one of the two inputs above, which must outlive the table.
        const Inputs* in;
        std::function<void(CompileTolvenarRequest&)> change;
        bool sealed;
        // Compared as an array, so the order of the blockers matters as well as their names. An
        // empty list has to be written json::array(), because bare braces would make a null.
        json blockers;
        const char* warning;
        bool selected_ready;
    };
    // A local suite changes the reason but does not open the scientific claim: without a receipt
    // the blocker is hidden_suite_not_provisioned, with one it is hidden_suite_not_isolated. An
    // exploratory claim has no blocker in either case, only the matching warning. The padded "
    // scientific " shows that the claim level is trimmed.
    const Case cases[] = {
        {"exploratory, ready", &ready, [](auto&) {}, false, json::array(),
         "scientific_claim_unavailable_until_hidden_suite_is_sealed", true},
        {"exploratory with a local suite", &ready, [](auto&) {}, true, json::array(),
         "local_hidden_suite_not_worker_isolated", true},
        {"scientific with a local suite",
         &ready,
         [](auto& r) { r.claim_level = " scientific "; },
         true,
         {"hidden_suite_not_isolated"},
         "local_hidden_suite_not_worker_isolated",
         false},
        {"scientific, one seed, one stack",
         &ready,
         [](auto& r) {
             // Three conditions fail together, and each must be listed: a blocker does not hide
             // the ones after it, unlike a refused request, which stops at its first error.
             r.claim_level = "scientific";
             r.seed_count = 1;
             r.candidate_stacks = std::vector<std::string>{"codex-solo"};
         },
         false,
         {"at_least_two_stacks_required", "hidden_suite_not_provisioned",
          "three_seeds_required_for_scientific_claim"},
         "scientific_claim_unavailable_until_hidden_suite_is_sealed",
         false},
        {"plan not ready, unknown local model",
         &blocked,
         [](auto& r) {
             r.candidate_stacks = std::vector<std::string>{"codex-solo", "ollama-local"};
             // A well-formed id that the routing does not know is no request error. The experiment
             // is still compiled, with selected_stack_unavailable among its blockers.
             r.ollama_candidate_id = "local-model:ollama_native:absent:1b";
         },
         false,
         {"workstack_not_ready", "capability_routing_incomplete", "selected_stack_unavailable"},
         "scientific_claim_unavailable_until_hidden_suite_is_sealed",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompileTolvenarRequest request = request_for(*c.in);
        c.change(request);
        auto result =
            compile(request, c.sealed ? std::optional<json>(receipt_of(3)) : std::nullopt);
        ASSERT_TRUE(result.has_value()) << result.error();
        const json& readiness = (*result)["experiment"]["readiness"];
        EXPECT_EQ(readiness["blockers"], c.blockers);
        EXPECT_EQ(readiness["warnings"], json::array({c.warning}));
        EXPECT_EQ(readiness["selected_claim_ready"], c.selected_ready);
        // Holds in each case of the table, also where the selected exploratory claim is ready.
        EXPECT_EQ(readiness["scientific_ready"], false);
    }
}

TEST(TolvenarCompile, StacksBindTheSmallestSafeToolsAndTheChosenLocalModel) {
    CompileTolvenarRequest request = request_for(inputs());
    // The stacks must come back in the order requested here, not in a catalogue order, and the
    // padded mixed-case name must come back as its plain key.
    request.candidate_stacks =
        std::vector<std::string>{"hermes-codex-claude", "ollama-local", " Codex-Solo "};
    request.ollama_candidate_id = " local-model:ollama_native:qwen2.5-coder:7b ";
    auto result = compile(request);
    ASSERT_TRUE(result.has_value()) << result.error();
    const json& stacks = (*result)["experiment"]["candidate_stacks"];
    // Fatal, because the lines below index the array and reading past its end is undefined for a
    // const json.
    ASSERT_EQ(stacks.size(), 3u);
    EXPECT_EQ(stacks[0]["bindings"][0]["candidate"]["candidate_id"], "hermes-agent:linux_native");
    EXPECT_EQ(stacks[1]["bindings"][0]["candidate"]["candidate_id"],
              "local-model:ollama_native:qwen2.5-coder:7b");
    EXPECT_EQ(stacks[1]["label"], "Modèle Ollama local");
    EXPECT_EQ(stacks[2]["key"], "codex-solo");
    // The second binding of codex-solo is the verifier. It must be the deterministic evaluator, so
    // the agent that writes the code does not also judge it.
    EXPECT_EQ(stacks[2]["bindings"][1]["candidate"]["candidate_id"], kDeterministicEvaluatorId);
    for (const auto& stack : stacks)
        EXPECT_EQ(stack["available"], true) << stack["key"];
}

TEST(TolvenarCompile, SameInputsSameIdAndAResealChangesOnlyTheProtocol) {
    const CompileTolvenarRequest request = request_for(inputs());
    const json a = *compile(request, receipt_of(1));
    const json b = *compile(request, receipt_of(1));
    // Only the receipt differs from the first two compiles. The experiment id and the protocol
    // digest must follow it, while the benchmark digest must not, as the public benchmark does not
    // depend on the hidden suite.
    const json c = *compile(request, receipt_of(9));
    EXPECT_EQ(a["experiment"]["experiment_id"], b["experiment"]["experiment_id"]);
    EXPECT_NE(a["experiment"]["experiment_id"], c["experiment"]["experiment_id"]);
    EXPECT_NE(a["experiment"]["protocol_digest"], c["experiment"]["protocol_digest"]);
    EXPECT_EQ(a["experiment"]["protocol"]["benchmark_sha256"],
              c["experiment"]["protocol"]["benchmark_sha256"]);
    // receipt_of(1) is built anew here and has the same digest, because its entropy is the same.
    EXPECT_EQ(a["experiment"]["protocol"]["hidden_suite"]["receipt_digest"],
              receipt_of(1)["integrity"]["digest"]);
    EXPECT_EQ(a["experiment"]["protocol"]["starter"]["bundle_sha256"], kStarterBundleSha256);
    EXPECT_EQ(a["experiment"]["protocol"]["seeds"], json::array({17011, 17029, 17047}));

    // The reply keeps the record's member order.
    const auto reply = compile_tolvenar_experiment(request, std::nullopt, [] { return 7u; });
    // Called directly because compile() would sort the members. The clock's 7 must reappear as
    // generated_at_ms.
    EXPECT_TRUE(declared_json_text(*reply).starts_with(
        R"({"schema":"kelvanor.tolvenar_compile_result.v1","contract_version":"2026-07-12",)"
        R"("compiler":"kelvanor-tolvenar-v0","generated_at_ms":7,"prepare_only":true,)"));
}

TEST(TolvenarCompileResultCheck, EachAlterationFailsWithItsOwnMessage) {
    CompileTolvenarRequest request = request_for(inputs());
    // With a single stack the experiment cannot be ready for comparison, so the case that sets
    // exploratory_ready to true makes a claim its inputs do not support.
    request.candidate_stacks = std::vector<std::string>{"codex-solo"};
    const json valid = *compile(request, receipt_of(1));
    // Proves that the unchanged reply passes, so a failure below comes from the alteration.
    ASSERT_TRUE(validate_tolvenar_compile_result(valid).has_value());
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        // True when the change should be caught by its content: both seals are then made again, so
        // a stale digest cannot be the reason. False when an earlier check must refuse first, or
        // when the broken seal is the point.
        bool reseal_experiment;
        const char* error;
    };
    const auto upper = [](std::string text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // Spending must be the integer 0, so 0.0 is refused. A removed experiment and a null one have
    // different messages. A digest of 63 characters counts as absent, while one in upper case has
    // the right length and fails the comparison. Changing claim_level without a reseal makes both
    // digests stale, and the experiment's must be reported before the result's.
    const Case cases[] = {
        {"spend 0.0", [](json& r) { r["api_spend_eur"] = 0.0; }, false,
         "Contrat Tolvenar non conforme au preflight."},
        {"no network flag", [](json& r) { r.erase("network_called"); }, false,
         "Contrat Tolvenar non conforme au preflight."},
        {"no experiment", [](json& r) { r.erase("experiment"); }, false,
         "Experience Tolvenar absente."},
        {"null experiment", [](json& r) { r["experiment"] = nullptr; }, false,
         "Experience Tolvenar executable ou trompeuse."},
        {"a run recorded", [](json& r) { r["experiment"]["measurements"]["runs_recorded"] = 1; },
         true, "Experience Tolvenar executable ou trompeuse."},
        {"short protocol digest",
         [](json& r) { r["experiment"]["protocol_digest"] = std::string(63, 'a'); }, true,
         "Empreinte de protocole Tolvenar absente."},
        {"upper-case protocol digest",
         [&](json& r) {
             r["experiment"]["protocol_digest"] = upper(r["experiment"]["protocol_digest"]);
         },
         true, "Empreinte de protocole Tolvenar incoherente."},
        {"repeated public seed",
         [](json& r) {
             // The protocol digest is stale here too, but the repeated seed must be reported
             // first. The next case has a valid seed list, so it gets as far as the digest.
             r["experiment"]["protocol"]["seeds"] = json::array({17011, 17011});
         },
         true, "Seeds Tolvenar non deterministes."},
        {"protocol changed", [](json& r) { r["experiment"]["protocol"]["seeds"] = {17011}; }, true,
         "Empreinte de protocole Tolvenar incoherente."},
        {"available with a blocker",
         [](json& r) { r["experiment"]["candidate_stacks"][0]["blockers"] = {"missing_worker"}; },
         true, "Affectations de stack Tolvenar incoherentes."},
        {"five stacks",
         [](json& r) {
             auto& stacks = r["experiment"]["candidate_stacks"];
             // One stack plus four copies makes five, one above the limit.
             for (int i = 0; i < 4; ++i)
                 stacks.push_back(stacks[0]);
         },
         true, "Equite des stacks Tolvenar invalide."},
        {"verifier id with a suffix",
         [](json& r) {
             r["experiment"]["candidate_stacks"][0]["bindings"][1]["candidate"]["candidate_id"] =
                 "tolvenar:deterministic-evaluator-2";
         },
         true, "Candidat Tolvenar incoherent: independent_verifier."},
        {"exploratory ready with one stack",
         [](json& r) { r["experiment"]["readiness"]["exploratory_ready"] = true; }, true,
         "Readiness scientifique Tolvenar injustifiee."},
        {"no policy", [](json& r) { r.erase("policy"); }, false,
         "Politique Tolvenar non conforme."},
        {"experiment digest wrong, result too",
         [](json& r) { r["experiment"]["claim_level"] = "scientific"; }, false,
         "Empreinte de l'experience Tolvenar incoherente."},
        {"result digest in upper case",
         [&](json& r) { r["integrity"]["digest"] = upper(r["integrity"]["digest"]); }, false,
         "Empreinte du resultat Tolvenar incoherente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json changed = valid;
        c.change(changed);
        if (c.reseal_experiment) {
            // The experiment is sealed first because the result's digest covers it; in the other
            // order the outer seal would be stale at once. The reseal does not refresh
            // protocol_digest, which is why changes to the protocol are still found.
            ASSERT_TRUE(attach_tolvenar_integrity(changed["experiment"]).has_value());
            ASSERT_TRUE(attach_tolvenar_integrity(changed).has_value());
        }
        auto checked = validate_tolvenar_compile_result(changed);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.error);
    }
}

} // namespace
} // namespace kelvanor
