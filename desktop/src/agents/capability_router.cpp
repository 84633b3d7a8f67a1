/*
 * Proposes which detected tool or installed local model should take each role of a workstack, and
 * starts none of them. route_workstack_capabilities checks the request, runs the probe and passes
 * its tools to route_capabilities_core, which can also be called directly and so repeats the
 * checks. The core merges tools and local models into one list sorted by id, scores it once per
 * role, and seals the proposal as a document that is read back into the typed result. Roles are
 * handled in a fixed order, because the verifier must differ from the worker already chosen.
 */
#include "agents/capability_router.hpp"

#include "agents/agent_adapter_policy.hpp"
#include "agents/hermes_answers.hpp"
#include "core/canonical_json.hpp"
#include "core/clock.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "workstack/workstack_document.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

namespace kelvanor {

namespace {

// The order is also that of the assignments in the result. The worker must stay ahead of the
// verifier, whose ranking excludes the worker's choice.
constexpr std::array<std::string_view, 3> kRoles{"planner", "worker", "independent_verifier"};

// The worker carries the mission out. An agent tool that the adapter policy
// keeps to detection may be proposed to plan or to review, never to carry a
// mission out; a tool's id starts with its adapter's id.
bool may_carry_out(std::string_view role, const CapabilityCandidate& candidate) {
    if (role != "worker" || candidate.access_mode != "vendor_cli")
        return true;
    // For an id such as `tool:native` the policy is asked about `tool`. Without a colon, `find`
    // returns npos and the whole id is used.
    const std::string_view id = candidate.id;
    return !agent_adapter_execution_forbidden(id.substr(0, id.find(':')));
}
// Exactly 64 entries pass. They are counted as sent, before duplicates are merged.
constexpr std::size_t kMaxLocalModels = 64;

bool is_model_ref_byte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '_';
}

bool valid_model_ref(std::string_view ref) {
    // The emptiness test comes first because `front` on an empty view is undefined. `hermes3:8b`
    // and `nousresearch/hermes-4` pass; `/opt/m`, `a//b` and `a..b` do not, which keeps absolute
    // and climbing paths out of ids and labels.
    return !ref.empty() && ref.size() <= 256 && ref.front() != '/' &&
           ref.find("..") == std::string_view::npos && ref.find("//") == std::string_view::npos &&
           std::all_of(ref.begin(), ref.end(), is_model_ref_byte);
}

// Both views point at string literals, so a Runtime can be returned and kept without owning its
// text.
struct Runtime {
    std::string_view word;
    std::string_view label;
};

// Only these three spellings select WSL; "ollama_wsl" itself reads native.
Runtime model_runtime(const std::optional<std::string>& runtime) {
    const std::string lowered = ascii_lower(trim_white_space(runtime.value_or("")));
    if (lowered == "wsl" || lowered == "ollama-wsl" || lowered == "wsl_default")
        return {"ollama_wsl", "Ollama WSL"};
    return {"ollama_native", "Ollama natif"};
}

// Declaring one `eligible` capability is enough to be ranked; each one declared from `scoring`
// then earns points. The lists may differ: orchestration admits a planner but is not in its
// scoring list.
struct RoleRow {
    std::vector<std::string_view> eligible;
    std::vector<std::string_view> scoring;
};

// The objective matters for the worker alone. An unknown role or worker objective gives no row,
// which leaves the candidate unranked and raises no error.
std::optional<RoleRow> role_row(std::string_view role, std::string_view objective) {
    if (role == "planner")
        return RoleRow{{"planning", "orchestration"}, {"planning", "analysis"}};
    if (role == "independent_verifier")
        return RoleRow{{"audit", "tests"}, {"audit", "tests", "analysis"}};
    if (role != "worker")
        return std::nullopt;
    if (objective == "code")
        return RoleRow{{"code"}, {"code", "repository_edit", "tests"}};
    if (objective == "audit")
        return RoleRow{{"audit"}, {"audit", "analysis", "tests"}};
    if (objective == "writing")
        return RoleRow{{"writing"}, {"writing", "analysis"}};
    if (objective == "research")
        return RoleRow{{"research"}, {"research", "analysis", "writing"}};
    if (objective == "general")
        return RoleRow{{"analysis"}, {"analysis", "writing"}};
    return std::nullopt;
}

bool declares(const CapabilityCandidate& c, std::string_view capability) {
    return std::find(c.capabilities.begin(), c.capabilities.end(), capability) !=
           c.capabilities.end();
}

} // namespace

std::vector<std::string> local_model_capabilities(std::string_view model_ref) {
    const std::string lowered = ascii_lower(model_ref);
    const auto has = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
    // The set removes duplicates and fixes an alphabetical order, so the list does not depend on
    // which rules matched first. `hermes3:8b` gains orchestration and planning, `qwen2.5-coder:7b`
    // gains code once. No rule adds audit, tests or research, so a local model is never eligible
    // as verifier or as an audit or research worker.
    std::set<std::string> set{"analysis", "local_inference", "privacy_local", "writing"};
    if (has("coder") || has("codellama") || has("deepseek") || has("qwen"))
        set.insert("code");
    if (has("hermes")) {
        set.insert("orchestration");
        set.insert("planning");
    }
    return {set.begin(), set.end()};
}

void local_model_candidate_evidence(std::map<std::string, CapabilityCandidate>& candidates,
                                    const std::string& id, const std::string& model_ref,
                                    std::string_view runtime_word, std::string_view runtime_label,
                                    std::optional<double> size_gb) {
    // The first entry for an id wins, along with its size. The id includes the runtime, so one
    // model under both WSL and native stays two candidates.
    if (candidates.contains(id))
        return;
    CapabilityCandidate c;
    c.id = id;
    c.provider = "ollama";
    c.label = model_ref + " \u00b7 " + std::string(runtime_label);
    c.kind = "local_model";
    c.environment = runtime_word;
    c.available = true;
    c.executable = "ollama";
    c.capabilities = local_model_capabilities(model_ref);
    c.access_mode = "local_inference";
    c.cost_mode = "local_energy";
    c.auth = json{{"owner", "local_runtime"},
                  {"status", "not_required"},
                  {"credentials_read_by_kelvanor", false},
                  {"quota_verified", false}};
    // The installation is recorded as reported, since it rests on the request's model list. An
    // unknown size is written as null so that the member is always present.
    c.evidence = json{{"kind", "machine_scan_installed_model"},
                      {"status", "reported_installed"},
                      {"size_gb", size_gb ? json(*size_gb) : json(nullptr)},
                      {"network_request_by_kelvanor", false},
                      {"credential_files_read_by_kelvanor", false},
                      {"command_path_returned", false}};
    candidates.emplace(id, std::move(c));
}

// Example: `hermes3:8b` as planner under privacy gets planning 20 + analysis 20 + orchestration 12
// + local 25 + evidence 5 = 82. No value means not eligible, which differs from a low score.
std::optional<ScoredCandidate> score_role_candidate(const RoleScoringContext& context,
                                                    const CapabilityCandidate& candidate) {
    if (!candidate.available)
        return std::nullopt;
    const auto row = role_row(context.role, context.objective_kind);
    if (!row)
        return std::nullopt;
    if (std::none_of(row->eligible.begin(), row->eligible.end(),
                     [&](auto cap) { return declares(candidate, cap); }))
        return std::nullopt;

    // Keeps a pointer to the candidate, so the caller's list must not be resized or reordered
    // while scores are in use.
    ScoredCandidate scored{&candidate, 0, {}};
    const auto add = [&](std::int64_t points, std::string reason) {
        scored.score += points;
        scored.reasons.push_back(std::move(reason));
    };
    for (const auto cap : row->scoring) {
        if (declares(candidate, cap))
            add(20, "capability:" + std::string(cap));
    }
    if (context.role == "planner" && declares(candidate, "orchestration"))
        add(12, "role:orchestration");
    const bool local = candidate.access_mode == "local_inference";
    if (context.priority == "privacy" && local)
        add(25, "priority:privacy_local");
    // The gap of 12 points is smaller than one capability (20), so cost does not outweigh a better
    // match. Speed, quality and balanced add no points.
    if (context.priority == "cost")
        add(local ? 20 : 8,
            local ? "priority:local_energy" : "priority:existing_cli_quota_unknown");
    // Equal for every ranked candidate, so it never changes the order; it puts the evidence among
    // the reasons.
    add(5, "evidence:available");
    return scored;
}

Result<CapabilityRouterResult> route_capabilities_core(RouteWorkstackCapabilitiesRequest request,
                                                       std::vector<CapabilityCandidate> tools,
                                                       std::uint64_t generated_at_ms) {
    if (request.schema != kCapabilityRouterRequestSchema)
        return fail("Contrat Capability Router invalide.");
    const json& plan = request.workstack;
    TRY(validate_workstack_document(plan));

    // An absent objective means general, but one that is present and blank is refused, since the
    // empty text is not in the set.
    std::string objective = "general";
    if (request.objective_kind) {
        objective = ascii_lower(trim_white_space(*request.objective_kind));
        static const std::set<std::string, std::less<>> kinds{"code", "audit", "general", "writing",
                                                              "research"};
        if (!kinds.contains(objective))
            return fail("Type de mission Capability Router inconnu.");
    }

    std::string priority = "balanced";
    // A missing or non-text priority falls back to balanced. Unlike the objective, a text is
    // compared as written, so `Cost` is refused.
    if (const json* p = find_json_pointer(plan, "/routing/priority"); p && p->is_string()) {
        static const std::set<std::string, std::less<>> priorities{"cost", "speed", "quality",
                                                                   "privacy", "balanced"};
        priority = p->get<std::string>();
        if (!priorities.contains(priority))
            return fail("Priorite Workstack inconnue.");
    }

    const auto models = request.installed_models.value_or(std::vector<LocalModelCapabilityInput>{});
    if (models.size() > kMaxLocalModels)
        return fail("Trop de modeles locaux dans le contrat Capability Router.");
    std::map<std::string, CapabilityCandidate> local;
    for (const auto& model : models) {
        const std::string ref(trim_white_space(model.model_ref));
        if (!valid_model_ref(ref))
            return fail("Reference de modele local invalide.");
        // The finite test is needed for NaN, which compares false against both bounds and would
        // otherwise pass. Both 0 and 10000 are accepted.
        if (model.size_gb &&
            (!std::isfinite(*model.size_gb) || *model.size_gb < 0 || *model.size_gb > 10000))
            return fail("Taille de modele local invalide.");
        const Runtime runtime = model_runtime(model.runtime);
        const std::string id = "local-model:" + std::string(runtime.word) + ":" + ref;
        local_model_candidate_evidence(local, id, ref, runtime.word, runtime.label, model.size_gb);
    }

    std::vector<CapabilityCandidate> candidates = std::move(tools);
    for (auto& [id, candidate] : local)
        candidates.push_back(std::move(candidate));
    // Sorting by id makes the written list independent of detection order; the stable sort keeps a
    // tool ahead of a local model should their ids be equal. It must finish before scoring takes
    // pointers into this vector.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });

    const json* ready_value = find_json_pointer(plan, "/readiness/ready");
    // Anything but a literal true counts as not ready. The candidates are still listed then, but
    // each role goes to unresolved.
    const bool ready = ready_value && ready_value->is_boolean() && ready_value->get<bool>();

    json assignments = json::array();
    json unresolved = json::array();
    std::optional<std::string> worker_id;
    for (const auto role : kRoles) {
        if (!ready) {
            unresolved.push_back(role);
            continue;
        }
        const RoleScoringContext context{std::string(role), objective, priority};
        std::vector<ScoredCandidate> ranked;
        for (const auto& candidate : candidates) {
            if (!may_carry_out(role, candidate))
                continue;
            if (auto scored = score_role_candidate(context, candidate))
                ranked.push_back(std::move(*scored));
        }
        // Highest score first, and a tie goes to the smaller id, so the same input gives the same
        // proposal.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            if (a.score != b.score)
                return a.score > b.score;
            return a.candidate->id < b.candidate->id;
        });
        // Compares ids, not scores. If one tool is the sole match for both roles, the verifier
        // stays unresolved and the status becomes partial. Without a worker nothing is removed,
        // and the planner may share the worker's candidate.
        if (role == "independent_verifier" && worker_id) {
            std::erase_if(ranked, [&](const auto& s) { return s.candidate->id == *worker_id; });
        }
        if (ranked.empty()) {
            unresolved.push_back(role);
            continue;
        }
        const ScoredCandidate& best = ranked.front();
        assignments.push_back(json{{"role", role},
                                   {"candidate_id", best.candidate->id},
                                   {"candidate_label", best.candidate->label},
                                   {"score", best.score},
                                   {"confidence", "declared_capability_match"},
                                   {"reasons", best.reasons},
                                   {"task_execution_started", false}});
        if (role == "worker")
            worker_id = best.candidate->id;
    }

    std::string status;
    // Readiness is tested first, because a blocked plan also has no assignments and would
    // otherwise read as having no eligible capability. This must run before `assignments` and
    // `unresolved` are moved into the document.
    if (!ready)
        status = "workstack_blocked";
    else if (assignments.empty())
        status = "no_eligible_capability";
    else if (unresolved.empty())
        status = "proposal_complete";
    else
        status = "proposal_partial";

    json written_candidates = json::array();
    for (const auto& c : candidates)
        written_candidates.push_back(json(capability_candidate_json(c)));

    json document = {
        {"schema", kCapabilityRouterResultSchema},
        {"contract_version", "2026-07-12"},
        {"router", "kelvanor-capability-router-v0"},
        {"generated_at_ms", generated_at_ms},
        {"dry_run", true},
        {"execution_started", false},
        {"credentials_read", false},
        {"repository_scanned", false},
        {"repository_modified", false},
        {"network_called", false},
        {"workstack_ref",
         {{"workstack_id", json_copy_or_null(plan, "/workstack_id")},
          {"integrity_digest", json_copy_or_null(plan, "/integrity/digest")},
          {"source_key", json_copy_or_null(plan, "/source/source_key")}}},
        {"objective_kind", objective},
        {"candidates", std::move(written_candidates)},
        {"routing",
         {{"schema", "kelvanor.capability_routing.v1"},
          {"status", status},
          {"workstack_ready", ready},
          {"assignments", std::move(assignments)},
          {"unresolved_roles", std::move(unresolved)},
          {"brand_locked", false},
          {"independent_verifier_enforced", true},
          {"selection_basis", "declared_capabilities_and_local_evidence_v1"},
          {"performance_benchmark_used", false},
          {"subscription_quota_verified", false}}},
        {"policy",
         {{"detect_only", true},
          {"start_agents", false},
          {"create_worktrees", false},
          {"write_board", false},
          {"modify_repository", false},
          {"spend_api_credit", false},
          {"publish", false},
          {"merge", false},
          {"human_approval_required_before_execution", true}}},
        {"privacy",
         {{"credential_files_read_by_kelvanor", false},
          {"tokens_returned", false},
          {"command_paths_returned", false},
          {"raw_task_context_returned", false},
          {"persisted", false}}},
    };

    // Whole sizes are sealed as integers: the page sends the result back
    // through JSON.stringify, which writes 12.0 as 12, and the digest must
    // survive that trip to the compiler, the arena and the ledger.
    const IntegrityTexts texts{.invalid_document = "Document Capability Router invalide.",
                               .missing_digest = "Empreinte Capability Router absente.",
                               .mismatch = "Empreinte Capability Router incoherente.",
                               .bad_kind = {}};
    const json sealed = TRY(seal_document(std::move(document), {.normalize = true}, texts));
    // Reading the sealed document back checks that it fits the typed result before a caller sees
    // it.
    auto result = CapabilityRouterResult::from_value(sealed);
    if (!result)
        return fail("Resultat Capability Router invalide: " + result.error());
    return result;
}

Result<CapabilityRouterResult>
route_workstack_capabilities(const RouteWorkstackCapabilitiesRequest& request,
                             const AgentCliProbe& probe) {
    // Checked here as well as in the core, so that a bad request fails before the probe runs.
    if (request.schema != kCapabilityRouterRequestSchema)
        return fail("Contrat Capability Router invalide.");
    TRY(validate_workstack_document(request.workstack));

    const std::uint64_t seconds =
        std::clamp<std::uint64_t>(request.timeout_seconds.value_or(4), 2, 8);
    // A starting value is needed because the probe is assigned inside the `try`. A throw and a
    // returned failure both end in the same fixed text, so the probe's own message is not passed
    // on.
    Result<std::vector<CapabilityCandidate>> tools = fail(std::string());
    try {
        tools = probe(request.include_wsl.value_or(true), std::chrono::seconds(seconds));
    } catch (...) {
        return fail("Detection Capability Router interrompue.");
    }
    if (!tools)
        return fail("Detection Capability Router interrompue.");
    return route_capabilities_core(request, std::move(*tools), now_ms());
}

} // namespace kelvanor
