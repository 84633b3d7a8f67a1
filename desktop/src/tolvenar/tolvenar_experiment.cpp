#include "tolvenar/tolvenar_experiment.hpp"

#include "agents/capability_router_records.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "workstack/workstack_document.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace kelvanor {

namespace {

constexpr std::array<std::string_view, 4> kStackKeys = {"codex-solo", "claude-solo", "ollama-local",
                                                        "hermes-codex-claude"};
constexpr std::array<std::string_view, 3> kDefaultStacks = {"codex-solo", "claude-solo",
                                                            "hermes-codex-claude"};
constexpr std::array<std::string_view, 5> kNarrowPermissions = {
    "benchmark_contract_write", "visible_tests_write", "hidden_tests_read", "publish", "merge"};

bool all_hold(const json& document, std::initializer_list<std::pair<const char*, json>> rows) {
    for (const auto& [pointer, expected] : rows) {
        const json& value = json_at_or_null(document, pointer);
        if (expected.is_boolean() && !(value.is_boolean() && value == expected))
            return false;
        if (expected.is_string() && !json_string_is(&value, expected.get<std::string>()))
            return false;
        if (expected.is_number() && !json_count_within(&value, 0, 0))
            return false;
    }
    return true;
}

bool permissions_narrow(const json& permissions) {
    return std::ranges::all_of(kNarrowPermissions, [&](std::string_view key) {
        return permissions.is_object() && permissions.contains(key) &&
               json_bool_is(&permissions[std::string(key)], false);
    });
}

bool weights_hold(const json& weights) {
    const std::pair<const char*, std::uint64_t> expected[] = {
        {"result", 50}, {"efficiency", 20}, {"speed", 15}, {"cost", 15}};
    return weights.is_object() && std::ranges::all_of(expected, [&](const auto& row) {
               return weights.contains(row.first) &&
                      json_whole_count(&weights[row.first]) == row.second;
           });
}

bool safe_id_rest(std::string_view id) {
    if (id.starts_with("/") || id.find("..") != std::string_view::npos ||
        id.find("//") != std::string_view::npos)
        return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
    });
}

json bound_candidate(const json& candidate) {
    const json& quota = json_at_or_null(candidate, "/auth/quota_verified");
    return {
        {"candidate_id", json_copy_or_null(candidate, "/id")},
        {"label", json_copy_or_null(candidate, "/label")},
        {"environment", json_copy_or_null(candidate, "/environment")},
        {"version", json_copy_or_null(candidate, "/version")},
        {"auth_status", json_copy_or_null(candidate, "/auth/status")},
        {"quota_verified", quota.is_null() ? json(false) : quota},
    };
}

json deterministic_evaluator() {
    return {{"candidate_id", kDeterministicEvaluatorId},
            {"label", "Evaluateur deterministe Tolvenar"},
            {"environment", "isolated_evaluator"},
            {"version", "2026-07-12"},
            {"auth_status", "not_required"},
            {"quota_verified", true}};
}

json find_available_candidate_by_prefix(const json& routing, std::string_view prefix) {
    const json& candidates = json_at_or_null(routing, "/candidates");
    const json* kept = nullptr;
    if (candidates.is_array()) {
        for (const json& candidate : candidates) {
            const json& id = json_at_or_null(candidate, "/id");
            if (!json_is_true(candidate, "/available") || !id.is_string())
                continue;
            const auto& text = id.get_ref<const std::string&>();
            if (!text.starts_with(prefix) || !is_safe_candidate_id(text))
                continue;
            if (!kept || text < (*kept)["id"].get_ref<const std::string&>())
                kept = &candidate;
        }
    }
    return kept ? bound_candidate(*kept) : json(nullptr);
}

json find_ollama_candidate(const json& routing, const std::optional<std::string>& wanted) {
    if (!wanted || !is_ollama_candidate_id(*wanted))
        return nullptr;
    const json& candidates = json_at_or_null(routing, "/candidates");
    if (!candidates.is_array())
        return nullptr;
    for (const json& candidate : candidates) {
        if (json_is_true(candidate, "/available") &&
            json_text_is(candidate, "/kind", "local_model") &&
            json_text_is(candidate, "/provider", "ollama") &&
            json_text_is(candidate, "/id", *wanted))
            return bound_candidate(candidate);
    }
    return nullptr;
}

json make_role_binding(std::string_view role, json candidate) {
    return {{"role", role}, {"candidate", std::move(candidate)}, {"execution_started", false}};
}

// The stack's roles in binding order, each with its expected candidate id:
// a value ending with ":" is a prefix, "ollama" any local Ollama id.
struct StackRow {
    std::string_view key;
    std::string_view label;
    std::vector<std::pair<std::string_view, std::string_view>> roles;
};
const std::vector<StackRow>& stack_rows() {
    static const std::vector<StackRow> rows = {
        {"codex-solo",
         "Codex CLI seul",
         {{"worker", "codex-cli:"}, {"independent_verifier", kDeterministicEvaluatorId}}},
        {"claude-solo",
         "Claude Code seul",
         {{"worker", "claude-code:"}, {"independent_verifier", kDeterministicEvaluatorId}}},
        {"ollama-local",
         "Modèle Ollama local",
         {{"worker", "ollama"}, {"independent_verifier", kDeterministicEvaluatorId}}},
        {"hermes-codex-claude",
         "Hermes planifie, Codex construit, Claude verifie",
         {{"planner", "hermes-agent:"},
          {"worker", "codex-cli:"},
          {"independent_verifier", "claude-code:"}}},
    };
    return rows;
}
const StackRow* find_stack(std::string_view key) {
    for (const auto& row : stack_rows()) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

json to_array(const std::vector<std::string>& texts) {
    json out = json::array();
    for (const auto& text : texts)
        out.push_back(text);
    return out;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return out;
}

IntegrityTexts tolvenar_integrity_texts(std::string_view label) {
    const std::string name(label);
    return {"Document Tolvenar invalide.", "Empreinte " + name + " absente ou invalide.",
            "Empreinte " + name + " incoherente.", ""};
}

Result<std::vector<std::string>> normalized_stacks(const CompileTolvenarRequest& request) {
    std::vector<std::string> given;
    if (!request.candidate_stacks) {
        for (const auto key : kDefaultStacks)
            given.emplace_back(key);
    } else {
        given = *request.candidate_stacks;
    }
    if (given.empty() || given.size() > 4)
        return fail("Selection de stacks Tolvenar invalide.");
    std::vector<std::string> keys;
    for (const auto& entry : given) {
        std::string key = lower_ascii(trim_white_space(entry));
        if (!find_stack(key))
            return fail("Stack Tolvenar inconnue.");
        if (std::ranges::find(keys, key) != keys.end())
            return fail("Stack Tolvenar dupliquee.");
        keys.push_back(std::move(key));
    }
    return keys;
}

} // namespace

Result<CompileTolvenarRequest> CompileTolvenarRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "CompileTolvenarRequest", 8));
    CompileTolvenarRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.benchmark_id = TRY(reader.required<std::string>(1, "benchmark_id"));
    request.workstack = TRY(reader.required<json>(2, "workstack"));
    request.capability_routing = TRY(reader.required<json>(3, "capability_routing"));
    request.claim_level = TRY(reader.optional<std::string>(4, "claim_level"));
    request.seed_count = TRY(reader.optional<std::uint64_t>(5, "seed_count"));
    request.candidate_stacks =
        TRY(reader.optional<std::vector<std::string>>(6, "candidate_stacks"));
    request.ollama_candidate_id = TRY(reader.optional<std::string>(7, "ollama_candidate_id"));
    return request;
}

Result<void> attach_tolvenar_integrity(json& document) {
    document = TRY(seal_document(std::move(document), {}, tolvenar_integrity_texts("")));
    return {};
}

Result<std::string> check_tolvenar_integrity(const json& document, std::string_view label) {
    const std::string name(label);
    if (!json_is_sha256_hex(find_json_pointer(document, "/integrity/digest")))
        return fail("Empreinte " + name + " absente ou invalide.");
    TRY(check_document_integrity(document, {}, tolvenar_integrity_texts(label)));
    return document["integrity"]["digest"].get<std::string>();
}

bool is_safe_candidate_id(std::string_view id) {
    return !id.empty() && id.size() <= 320 && safe_id_rest(id);
}

bool is_ollama_candidate_id(std::string_view id) {
    for (const std::string_view prefix :
         {"local-model:ollama_native:", "local-model:ollama_wsl:"}) {
        if (!id.starts_with(prefix))
            continue;
        const std::string_view model = id.substr(prefix.size());
        return !model.empty() && model.size() <= 180 && safe_id_rest(model);
    }
    return false;
}

json take_public_seeds(const json& default_seeds, std::size_t count) {
    json seeds = json::array();
    if (!default_seeds.is_array())
        return seeds;
    for (std::size_t i = 0; i < std::min(count, default_seeds.size()); ++i)
        seeds.push_back(default_seeds[i]);
    return seeds;
}

std::vector<std::string> missing_role_blockers(const json& bindings) {
    std::vector<std::string> blockers;
    if (!bindings.is_array())
        return blockers;
    for (const json& binding : bindings) {
        const bool unbound = binding.is_object() &&
                             (!binding.contains("candidate") || binding["candidate"].is_null());
        if (unbound && binding.contains("role") && binding["role"].is_string())
            blockers.push_back("missing_" + binding["role"].get<std::string>());
    }
    return blockers;
}

std::vector<std::string> collect_binding_roles(const json& bindings) {
    std::vector<std::string> roles;
    if (!bindings.is_array())
        return roles;
    for (const json& binding : bindings) {
        if (binding.is_object() && binding.contains("role") && binding["role"].is_string())
            roles.push_back(binding["role"].get<std::string>());
    }
    return roles;
}

json tolvenar_stack_catalog(std::string_view key, const json& routing,
                            const std::string& protocol_digest,
                            const std::optional<std::string>& ollama_candidate_id) {
    const StackRow& row = *find_stack(key);
    json bindings = json::array();
    for (const auto& [role, expected] : row.roles) {
        json candidate;
        if (expected == "ollama")
            candidate = find_ollama_candidate(routing, ollama_candidate_id);
        else if (expected == kDeterministicEvaluatorId)
            candidate = deterministic_evaluator();
        else
            candidate = find_available_candidate_by_prefix(routing, expected);
        bindings.push_back(make_role_binding(role, std::move(candidate)));
    }
    const auto blockers = missing_role_blockers(bindings);
    return {
        {"key", row.key},
        {"label", row.label},
        {"available", blockers.empty()},
        {"bindings", std::move(bindings)},
        {"blockers", to_array(blockers)},
        {"protocol_digest", protocol_digest},
        {"execution_started", false},
        {"scores_computed", false},
    };
}

std::vector<json> build_candidate_stack_entries(const std::vector<std::string>& keys,
                                                const json& routing,
                                                const std::string& protocol_digest,
                                                const std::optional<std::string>& ollama_id) {
    std::vector<json> entries;
    for (const auto& key : keys)
        entries.push_back(tolvenar_stack_catalog(key, routing, protocol_digest, ollama_id));
    return entries;
}

Result<void> validate_tolvenar_stack_roles(std::string_view key, const json& bindings,
                                           bool candidates_required) {
    const StackRow* row = find_stack(key);
    if (!row)
        return fail("Stack Tolvenar inconnue.");
    if (!bindings.is_array() || bindings.size() != row->roles.size())
        return fail("Nombre de roles Tolvenar incoherent.");
    const auto roles = collect_binding_roles(bindings);
    if (std::set<std::string>(roles.begin(), roles.end()).size() != bindings.size())
        return fail("Roles Tolvenar dupliques ou absents.");
    for (const auto& [role, expected] : row->roles) {
        const json* binding = nullptr;
        for (const json& item : bindings) {
            if (json_text_is(item, "/role", role)) {
                binding = &item;
                break;
            }
        }
        const std::string name(role);
        if (!binding)
            return fail("Role Tolvenar absent: " + name + ".");
        const json& id = json_at_or_null(*binding, "/candidate/candidate_id");
        if (id.is_string()) {
            const auto& text = id.get_ref<const std::string&>();
            const bool fits = expected == "ollama"      ? is_ollama_candidate_id(text)
                              : expected.ends_with(":") ? text.starts_with(expected)
                                                        : text == expected;
            if (!fits)
                return fail("Candidat Tolvenar incoherent: " + name + ".");
        } else if (candidates_required) {
            return fail("Candidat Tolvenar absent: " + name + ".");
        }
    }
    return {};
}

Result<json> check_tolvenar_benchmark_contract(std::string_view text) {
    auto parsed = parse_json_strict(text);
    if (!parsed)
        return fail("Contrat Vodavo Dizu illisible: " + parsed.error());
    const json& b = *parsed;
    if (!json_text_is(b, "/schema", "kelvanor.tolvenar_benchmark.v1") ||
        !json_text_is(b, "/id", kTolvenarBenchmarkId) ||
        !json_text_is(b, "/status", "exploratory_protocol") ||
        !json_text_is(b, "/starter/status", "sealed") ||
        !json_is_false(b, "/hidden_suite/contents_embedded"))
        return fail("Contrat Vodavo Dizu v1 non conforme.");
    if (!json_is_sha256_hex(find_json_pointer(b, "/starter/bundle_sha256")))
        return fail("Starter Vodavo Dizu non scelle.");
    const json& seeds = json_at_or_null(b, "/determinism/default_seeds");
    if (!seeds.is_array())
        return fail("Seeds Vodavo Dizu absents.");
    if (seeds.size() < 3 ||
        !std::ranges::all_of(seeds, [](const json& s) { return json_whole_count(&s).has_value(); }))
        return fail("Seeds Vodavo Dizu invalides.");
    const json& checks = json_at_or_null(b, "/visible_checks");
    if (!checks.is_array())
        return fail("Checks visibles Vodavo Dizu absents.");
    if (checks.size() < 5)
        return fail("Couverture visible Vodavo Dizu insuffisante.");
    if (!b.contains("score_policy") || !b["score_policy"].is_object() ||
        !b["score_policy"].contains("weights_percent"))
        return fail("Politique de score Tolvenar absente.");
    if (!json_text_is(b, "/score_policy/schema", "kelvanor.tolvenar_score_policy.v1") ||
        !weights_hold(json_at_or_null(b, "/score_policy/weights_percent")) ||
        !json_is_false(b, "/score_policy/unknown_cost_is_zero") ||
        !json_is_false(b, "/score_policy/winner_before_complete_runs"))
        return fail("Politique de score Tolvenar invalide.");
    if (!permissions_narrow(json_at_or_null(b, "/permissions")))
        return fail("Permissions Vodavo Dizu trop larges.");
    return std::move(*parsed);
}

Result<json> tolvenar_hidden_suite_summary(const json& benchmark,
                                           const std::optional<json>& receipt) {
    if (!receipt)
        return json_at_or_null(benchmark, "/hidden_suite");
    TRY(validate_hidden_suite_receipt(*receipt));
    return json{
        {"status", "locally_sealed"},
        {"suite_id", json_copy_or_null(*receipt, "/suite_id")},
        {"hidden_seeds_total", json_copy_or_null(*receipt, "/hidden_seeds_total")},
        {"checks_total", json_copy_or_null(*receipt, "/private_checks_total")},
        {"digest", json_copy_or_null(*receipt, "/suite_digest")},
        {"receipt_digest", json_copy_or_null(*receipt, "/integrity/digest")},
        {"contents_embedded", false},
        {"encrypted_at_rest", false},
        {"worker_access_blocked", false},
        {"evaluator_isolated", false},
    };
}

json build_tolvenar_protocol_snapshot(const json& benchmark, const std::string& benchmark_sha256,
                                      std::size_t seed_count, json hidden_suite) {
    return {
        {"schema", kTolvenarProtocolSchema},
        {"benchmark_id", kTolvenarBenchmarkId},
        {"benchmark_version", json_copy_or_null(benchmark, "/version")},
        {"benchmark_sha256", benchmark_sha256},
        {"starter", json_copy_or_null(benchmark, "/starter")},
        {"seeds",
         take_public_seeds(json_at_or_null(benchmark, "/determinism/default_seeds"), seed_count)},
        {"viewports", json_copy_or_null(benchmark, "/viewports")},
        {"budgets", json_copy_or_null(benchmark, "/budgets")},
        {"permissions", json_copy_or_null(benchmark, "/permissions")},
        {"visible_checks", json_copy_or_null(benchmark, "/visible_checks")},
        {"hidden_suite", std::move(hidden_suite)},
        {"score_policy", json_copy_or_null(benchmark, "/score_policy")},
        {"fairness", json_copy_or_null(benchmark, "/fairness")},
    };
}

Result<void> validate_tolvenar_protocol_snapshot(const json& p) {
    if (!json_text_is(p, "/schema", kTolvenarProtocolSchema) ||
        !json_text_is(p, "/benchmark_id", kTolvenarBenchmarkId) ||
        !json_text_is(p, "/starter/status", "sealed") ||
        !json_is_false(p, "/hidden_suite/contents_embedded"))
        return fail("Protocole Tolvenar non conforme.");
    if (!json_is_sha256_hex(find_json_pointer(p, "/starter/bundle_sha256")))
        return fail("Empreinte du starter Tolvenar invalide.");
    const json& seeds = json_at_or_null(p, "/seeds");
    if (!seeds.is_array())
        return fail("Seeds Tolvenar absents.");
    const auto values = collect_unsigned_integers(seeds);
    if (seeds.empty() || seeds.size() > 3 ||
        std::set<std::uint64_t>(values.begin(), values.end()).size() != seeds.size())
        return fail("Seeds Tolvenar non deterministes.");
    const json& checks = json_at_or_null(p, "/visible_checks");
    if (!checks.is_array())
        return fail("Checks visibles Tolvenar absents.");
    if (checks.size() < 5)
        return fail("Checks visibles Tolvenar insuffisants.");
    if (!p.contains("score_policy"))
        return fail("Politique de score Tolvenar absente.");
    const json& policy = p["score_policy"];
    if (!policy.is_object() || !policy.contains("weights_percent"))
        return fail("Poids Tolvenar absents.");
    if (!json_text_is(policy, "/schema", "kelvanor.tolvenar_score_policy.v1") ||
        !weights_hold(policy["weights_percent"]) ||
        !json_is_false(policy, "/unknown_cost_is_zero") ||
        !json_is_true(policy, "/composite_requires_all_dimensions") ||
        !json_is_true(policy, "/raw_dimensions_required") ||
        !json_is_true(policy, "/dimension_podiums_required") ||
        !json_is_true(policy, "/pareto_frontier_required") ||
        !json_is_false(policy, "/winner_before_complete_runs"))
        return fail("Politique de score Tolvenar non conforme.");
    if (!permissions_narrow(json_at_or_null(p, "/permissions")))
        return fail("Permissions du protocole Tolvenar trop larges.");
    const json& status = json_at_or_null(p, "/hidden_suite/status");
    const json& digest = json_at_or_null(p, "/hidden_suite/digest");
    if (json_string_is(&status, "sealed")) {
        if (!json_is_sha256_hex(&digest))
            return fail("Suite cachee Tolvenar non scellee.");
    } else if (json_string_is(&status, "not_provisioned")) {
        if (!digest.is_null())
            return fail("Suite cachee Tolvenar incoherente.");
    } else if (json_string_is(&status, "locally_sealed")) {
        const json& id = json_at_or_null(p, "/hidden_suite/suite_id");
        const auto seeds_total =
            json_whole_count(find_json_pointer(p, "/hidden_suite/hidden_seeds_total"));
        const bool sound =
            id.is_string() && id.get_ref<const std::string&>().size() >= 3 &&
            id.get_ref<const std::string&>().size() <= 64 &&
            id.get_ref<const std::string&>().starts_with("hs-") && seeds_total &&
            *seeds_total >= 3 && *seeds_total <= 16 &&
            json_whole_count(find_json_pointer(p, "/hidden_suite/checks_total")) == 5u &&
            json_is_sha256_hex(find_json_pointer(p, "/hidden_suite/receipt_digest")) &&
            json_is_sha256_hex(&digest) && json_is_false(p, "/hidden_suite/contents_embedded") &&
            json_is_false(p, "/hidden_suite/encrypted_at_rest") &&
            json_is_false(p, "/hidden_suite/worker_access_blocked") &&
            json_is_false(p, "/hidden_suite/evaluator_isolated");
        if (!sound)
            return fail("Suite cachee locale Tolvenar incoherente.");
    } else {
        return fail("Statut de suite cachee Tolvenar invalide.");
    }
    return {};
}

Result<json> build_tolvenar_experiment(const CompileTolvenarRequest& request,
                                       const std::optional<json>& receipt, std::uint64_t now_ms) {
    if (request.schema != kTolvenarCompileRequestSchema ||
        request.benchmark_id != kTolvenarBenchmarkId)
        return fail("Contrat de compilation Tolvenar invalide.");
    const json& plan = request.workstack;
    const json& routing = request.capability_routing;
    TRY(validate_workstack_document(plan));
    TRY(validate_capability_router_result(routing));
    const json& workstack_id = json_at_or_null(plan, "/workstack_id");
    if (!workstack_id.is_string())
        return fail("Identifiant Workstack absent.");
    const json& workstack_digest = json_at_or_null(plan, "/integrity/digest");
    if (!workstack_digest.is_string())
        return fail("Empreinte Workstack absente.");
    if (!json_text_is(routing, "/workstack_ref/workstack_id", workstack_id.get<std::string>()) ||
        !json_text_is(routing, "/workstack_ref/integrity_digest",
                      workstack_digest.get<std::string>()))
        return fail("Capability Router et Workstack ne referencent pas le meme plan.");
    const json benchmark = TRY(check_tolvenar_benchmark_contract(kTolvenarBenchmarkText));
    const std::string benchmark_sha256 = canonical_document_digest(benchmark);

    const std::string claim(trim_white_space(request.claim_level.value_or("exploratory")));
    if (claim != "exploratory" && claim != "scientific")
        return fail("Niveau de preuve Tolvenar inconnu.");
    const bool scientific = claim == "scientific";
    const std::vector<std::string> keys = TRY(normalized_stacks(request));
    std::optional<std::string> ollama_id;
    if (request.ollama_candidate_id) {
        std::string trimmed(trim_white_space(*request.ollama_candidate_id));
        if (!trimmed.empty())
            ollama_id = std::move(trimmed);
    }
    if (std::ranges::find(keys, "ollama-local") != keys.end()) {
        if (!ollama_id || !is_ollama_candidate_id(*ollama_id))
            return fail("Candidat Ollama Tolvenar absent ou invalide.");
    } else if (ollama_id) {
        return fail("Candidat Ollama fourni sans stack locale.");
    }
    const std::uint64_t seed_count = request.seed_count.value_or(3);
    if (seed_count < 1 || seed_count > 3)
        return fail("Nombre de seeds Tolvenar invalide.");

    json hidden_suite = TRY(tolvenar_hidden_suite_summary(benchmark, receipt));
    json protocol = build_tolvenar_protocol_snapshot(benchmark, benchmark_sha256, seed_count,
                                                     std::move(hidden_suite));
    const std::string protocol_digest = canonical_document_digest(protocol);
    json stacks = json::array();
    for (auto& entry : build_candidate_stack_entries(keys, routing, protocol_digest, ollama_id))
        stacks.push_back(std::move(entry));

    const bool workstack_ready = json_is_true(plan, "/readiness/ready");
    const bool routing_complete = json_text_is(routing, "/routing/status", "proposal_complete");
    const bool enough_stacks = stacks.size() >= 2;
    const bool all_available = std::ranges::all_of(
        stacks, [](const json& stack) { return json_bool_is(&stack["available"], true); });
    const bool starter_sealed = json_text_is(benchmark, "/starter/status", "sealed");
    const bool suite_sealed =
        json_text_is(protocol, "/hidden_suite/status", "sealed") &&
        json_is_sha256_hex(find_json_pointer(protocol, "/hidden_suite/digest"));
    const bool seeds_enough = protocol["seeds"].size() >= 3;
    const json& status_value = json_at_or_null(protocol, "/hidden_suite/status");
    const std::string suite_status =
        status_value.is_string() ? status_value.get<std::string>() : "not_provisioned";
    std::vector<std::string> blockers;
    if (!workstack_ready)
        blockers.emplace_back("workstack_not_ready");
    if (!routing_complete)
        blockers.emplace_back("capability_routing_incomplete");
    if (!enough_stacks)
        blockers.emplace_back("at_least_two_stacks_required");
    if (!all_available)
        blockers.emplace_back("selected_stack_unavailable");
    if (!starter_sealed)
        blockers.emplace_back("starter_not_sealed");
    if (scientific && !suite_sealed)
        blockers.emplace_back(suite_status == "locally_sealed" ? "hidden_suite_not_isolated"
                                                               : "hidden_suite_not_provisioned");
    if (scientific && !seeds_enough)
        blockers.emplace_back("three_seeds_required_for_scientific_claim");
    const bool protocol_ready =
        workstack_ready && routing_complete && enough_stacks && all_available && starter_sealed;
    const bool scientific_ready = protocol_ready && suite_sealed && seeds_enough;
    json warnings = json::array();
    if (!suite_sealed)
        warnings.push_back(suite_status == "locally_sealed"
                               ? "local_hidden_suite_not_worker_isolated"
                               : "scientific_claim_unavailable_until_hidden_suite_is_sealed");

    const json identity = {
        {"benchmark_sha256", benchmark_sha256},
        {"workstack_sha256", workstack_digest},
        {"router_sha256", json_copy_or_null(routing, "/integrity/digest")},
        {"claim_level", claim},
        {"candidate_stack_keys", to_array(keys)},
        {"ollama_candidate_id", ollama_id ? json(*ollama_id) : json(nullptr)},
        {"seeds", protocol["seeds"]},
        {"hidden_suite_digest", json_copy_or_null(protocol, "/hidden_suite/digest")},
    };
    json experiment = {
        {"schema", kTolvenarExperimentSchema},
        {"contract_version", kTolvenarContractVersion},
        {"experiment_id", "tv-" + canonical_document_digest(identity).substr(0, 24)},
        {"created_at_ms", now_ms},
        {"benchmark",
         {{"id", kTolvenarBenchmarkId},
          {"version", json_copy_or_null(benchmark, "/version")},
          {"spec_sha256", benchmark_sha256},
          {"track", json_copy_or_null(benchmark, "/track")},
          {"public_task_included", false}}},
        {"workstack_ref",
         {{"workstack_id", workstack_id},
          {"integrity_digest", workstack_digest},
          {"ready", workstack_ready}}},
        {"capability_routing_ref",
         {{"integrity_digest", json_copy_or_null(routing, "/integrity/digest")},
          {"status", json_copy_or_null(routing, "/routing/status")}}},
        {"claim_level", claim},
        {"protocol", std::move(protocol)},
        {"protocol_digest", protocol_digest},
        {"candidate_stacks", std::move(stacks)},
        {"readiness",
         {{"protocol_ready", protocol_ready},
          {"exploratory_ready", protocol_ready},
          {"scientific_ready", scientific_ready},
          {"selected_claim_ready", scientific ? scientific_ready : protocol_ready},
          {"blockers", to_array(blockers)},
          {"warnings", std::move(warnings)}}},
        {"measurements",
         {{"runs_recorded", 0},
          {"dimensions_measured", json::array()},
          {"scores_computed", false},
          {"dimension_podiums_computed", false},
          {"pareto_frontier_computed", false},
          {"winner_declared", false},
          {"cost_status", "not_measured_not_zero"}}},
        {"fairness",
         {{"same_protocol_digest_for_every_stack", true},
          {"fresh_workspace_per_run_required", true},
          {"independent_evaluator_required", true},
          {"human_help_must_be_logged", true},
          {"rules_or_tests_modified", false}}},
        {"execution",
         {{"started", false},
          {"agents_started", false},
          {"worktrees_created", false},
          {"repository_modified", false},
          {"api_spend_eur", 0}}},
        {"privacy",
         {{"raw_workstack_included", false},
          {"raw_task_context_included", false},
          {"credentials_included", false},
          {"hidden_test_contents_included", false}}},
    };
    TRY(attach_tolvenar_integrity(experiment));
    return experiment;
}

Result<ordered_json> compile_tolvenar_experiment(const CompileTolvenarRequest& request,
                                                 const std::optional<json>& receipt,
                                                 const std::function<std::uint64_t()>& now_ms) {
    json experiment = TRY(build_tolvenar_experiment(request, receipt, now_ms()));
    json result = {
        {"schema", kTolvenarCompileResultSchema},
        {"contract_version", kTolvenarContractVersion},
        {"compiler", "kelvanor-tolvenar-v0"},
        {"generated_at_ms", now_ms()},
        {"prepare_only", true},
        {"execution_started", false},
        {"agents_started", false},
        {"worktrees_created", false},
        {"repository_modified", false},
        {"network_called", false},
        {"api_spend_eur", 0},
        {"experiment", std::move(experiment)},
        {"policy",
         {{"compile_protocol_only", true},
          {"start_agents", false},
          {"create_worktrees", false},
          {"modify_repository", false},
          {"write_board", false},
          {"spend_api_credit", false},
          {"publish", false},
          {"merge", false},
          {"human_approval_required_before_execution", true}}},
        {"privacy",
         {{"raw_workstack_returned", false},
          {"raw_task_context_returned", false},
          {"credentials_read", false},
          {"hidden_test_contents_returned", false},
          {"persisted", false}}},
    };
    TRY(attach_tolvenar_integrity(result));
    TRY(validate_tolvenar_compile_result(result));
    // The reply keeps the record's declared member order; nested objects
    // keep the byte order of the dynamic JSON they came from.
    ordered_json reply;
    for (const char* key :
         {"schema", "contract_version", "compiler", "generated_at_ms", "prepare_only",
          "execution_started", "agents_started", "worktrees_created", "repository_modified",
          "network_called", "api_spend_eur", "experiment", "policy", "privacy", "integrity"})
        reply[key] = ordered_json::parse(result[key].dump());
    return reply;
}

Result<void> validate_tolvenar_compile_result(const json& r) {
    if (!all_hold(r, {{"/schema", kTolvenarCompileResultSchema},
                      {"/prepare_only", true},
                      {"/execution_started", false},
                      {"/agents_started", false},
                      {"/worktrees_created", false},
                      {"/repository_modified", false},
                      {"/network_called", false},
                      {"/api_spend_eur", 0}}))
        return fail("Contrat Tolvenar non conforme au preflight.");
    if (!r.contains("experiment"))
        return fail("Experience Tolvenar absente.");
    const json& e = r["experiment"];
    if (!all_hold(e, {{"/schema", kTolvenarExperimentSchema},
                      {"/execution/started", false},
                      {"/execution/agents_started", false},
                      {"/execution/worktrees_created", false},
                      {"/execution/repository_modified", false},
                      {"/execution/api_spend_eur", 0},
                      {"/measurements/scores_computed", false},
                      {"/measurements/winner_declared", false},
                      {"/measurements/dimension_podiums_computed", false},
                      {"/measurements/pareto_frontier_computed", false},
                      {"/measurements/runs_recorded", 0},
                      {"/privacy/hidden_test_contents_included", false},
                      {"/privacy/raw_workstack_included", false},
                      {"/privacy/raw_task_context_included", false},
                      {"/privacy/credentials_included", false}}))
        return fail("Experience Tolvenar executable ou trompeuse.");
    const json& protocol_digest = json_at_or_null(e, "/protocol_digest");
    if (!json_is_sha256_hex(&protocol_digest))
        return fail("Empreinte de protocole Tolvenar absente.");
    if (!e.contains("protocol"))
        return fail("Protocole Tolvenar absent.");
    const json& p = e["protocol"];
    TRY(validate_tolvenar_protocol_snapshot(p));
    if (canonical_document_digest(p) != protocol_digest.get<std::string>())
        return fail("Empreinte de protocole Tolvenar incoherente.");
    if (!all_hold(e, {{"/benchmark/id", kTolvenarBenchmarkId},
                      {"/benchmark/public_task_included", false},
                      {"/fairness/same_protocol_digest_for_every_stack", true},
                      {"/fairness/fresh_workspace_per_run_required", true},
                      {"/fairness/independent_evaluator_required", true},
                      {"/fairness/human_help_must_be_logged", true},
                      {"/fairness/rules_or_tests_modified", false},
                      {"/measurements/cost_status", "not_measured_not_zero"}}) ||
        !json_is_sha256_hex(find_json_pointer(e, "/benchmark/spec_sha256")))
        return fail("Equite ou verite de mesure Tolvenar invalide.");
    const json& stacks = json_at_or_null(e, "/candidate_stacks");
    if (!stacks.is_array())
        return fail("Stacks Tolvenar absentes.");
    if (stacks.empty() || stacks.size() > 4)
        return fail("Equite des stacks Tolvenar invalide.");
    std::vector<std::string> seen;
    for (const json& s : stacks) {
        const json& key = json_at_or_null(s, "/key");
        const bool fair = json_text_is(s, "/protocol_digest", protocol_digest.get<std::string>()) &&
                          json_is_false(s, "/execution_started") &&
                          json_is_false(s, "/scores_computed") && key.is_string() &&
                          find_stack(key.get<std::string>()) &&
                          std::ranges::find(seen, key.get<std::string>()) == seen.end();
        if (!fair)
            return fail("Equite des stacks Tolvenar invalide.");
        seen.push_back(key.get<std::string>());
    }
    for (const json& s : stacks) {
        const bool available = json_is_true(s, "/available");
        const json& blockers = json_at_or_null(s, "/blockers");
        if (!blockers.is_array())
            return fail("Blocages de stack Tolvenar absents.");
        const json& bindings = json_at_or_null(s, "/bindings");
        if (!bindings.is_array())
            return fail("Affectations de stack Tolvenar absentes.");
        bool coherent = available == blockers.empty() && !bindings.empty();
        for (const json& binding : bindings) {
            const json& id = json_at_or_null(binding, "/candidate/candidate_id");
            coherent = coherent && json_is_false(binding, "/execution_started") &&
                       (!id.is_string() || is_safe_candidate_id(id.get<std::string>())) &&
                       (!available || id.is_string());
        }
        if (!coherent)
            return fail("Affectations de stack Tolvenar incoherentes.");
        TRY(validate_tolvenar_stack_roles(s["key"].get<std::string>(), bindings, available));
    }
    const json& claim = json_at_or_null(e, "/claim_level");
    if (!claim.is_string())
        return fail("Niveau de preuve Tolvenar absent.");
    if (!json_string_is(&claim, "exploratory") && !json_string_is(&claim, "scientific"))
        return fail("Niveau de preuve Tolvenar invalide.");
    const bool routing_basis =
        json_is_true(e, "/workstack_ref/ready") &&
        json_text_is(e, "/capability_routing_ref/status", "proposal_complete") &&
        stacks.size() >= 2 &&
        std::ranges::all_of(stacks, [](const json& s) { return json_is_true(s, "/available"); });
    const bool scientific_basis =
        routing_basis && json_text_is(p, "/hidden_suite/status", "sealed") &&
        json_is_sha256_hex(find_json_pointer(p, "/hidden_suite/digest")) &&
        json_at_or_null(p, "/seeds").is_array() && json_at_or_null(p, "/seeds").size() >= 3;
    const auto claimed = [&](const char* pointer) { return json_is_true(e, pointer); };
    const bool selected_basis =
        json_string_is(&claim, "scientific") ? scientific_basis : routing_basis;
    if (claimed("/readiness/protocol_ready") != routing_basis ||
        claimed("/readiness/exploratory_ready") != routing_basis ||
        claimed("/readiness/scientific_ready") != scientific_basis ||
        claimed("/readiness/selected_claim_ready") != selected_basis)
        return fail("Readiness scientifique Tolvenar injustifiee.");
    if (!all_hold(r, {{"/policy/start_agents", false},
                      {"/policy/create_worktrees", false},
                      {"/policy/modify_repository", false},
                      {"/policy/write_board", false},
                      {"/policy/spend_api_credit", false},
                      {"/policy/publish", false},
                      {"/policy/merge", false}}))
        return fail("Politique Tolvenar non conforme.");
    if (!all_hold(r, {{"/policy/compile_protocol_only", true},
                      {"/policy/human_approval_required_before_execution", true},
                      {"/privacy/raw_workstack_returned", false},
                      {"/privacy/raw_task_context_returned", false},
                      {"/privacy/credentials_read", false},
                      {"/privacy/hidden_test_contents_returned", false}}))
        return fail("Gate humaine ou confidentialite Tolvenar invalide.");
    TRY(check_tolvenar_integrity(e, "de l'experience Tolvenar"));
    TRY(check_tolvenar_integrity(r, "du resultat Tolvenar"));
    return {};
}

} // namespace kelvanor
