/*
 * Compiles a declared arrangement into a sealed plan document. The request is checked first, and
 * the label, stages and costs are kept in the form their checks return. The lane, id, brief and
 * stage cards are then derived from those forms, not from the raw request. Sealing has to follow
 * the last change to the document, and validate_stack_plan has to follow the sealing because it
 * verifies the digest. The clock comes in as a function, which lets a caller fix the creation
 * time.
 */
#include "tolvenar_stack_arena/stack_plan_compile.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_handoff.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"

#include <cmath>
#include <string>

namespace kelvanor {
namespace {

constexpr std::string_view kContractInvalid = "Contrat de stack guidee invalide.";
constexpr double kMaxCost = 10000;

// A declared cost within 0..10000, rounded; unknown stays null.
Result<json> declared_cost(const std::optional<double>& value, std::string_view label) {
    if (!value)
        return json(nullptr);
    // isfinite is needed for NaN, which makes both comparisons false and would otherwise pass. The
    // range is tested before rounding, so 10000.00001 is refused although it would round to 10000.
    if (!std::isfinite(*value) || *value < 0 || *value > kMaxCost)
        return fail(std::string(label) + " invalide.");
    return json(round_stack_cost(*value));
}

} // namespace

double round_stack_cost(double value) {
    // 9.87654 becomes 98765.4, rounds to 98765 and comes back as 9.8765. A half such as 0.00005
    // becomes 0.5, rounds to 1 and gives 0.0001.
    return std::round(value * 10000.0) / 10000.0;
}

json stack_hidden_suite_ref(const std::optional<json>& receipt) {
    if (!receipt) {
        // Carries the same keys as the sealed block, with nulls and zeros, so a reader finds the
        // same paths in both.
        return {{"status", "not_sealed"},  {"suite_id", nullptr},
                {"suite_digest", nullptr}, {"receipt_digest", nullptr},
                {"hidden_seeds_total", 0}, {"private_checks_total", 0}};
    }
    // A member the receipt lacks falls back to null or 0 instead of failing, so the receipt must
    // be validated before this call wherever its content matters.
    return {{"status", "locally_sealed"},
            {"suite_id", json_copy_or(*receipt, "/suite_id", nullptr)},
            {"suite_digest", json_copy_or(*receipt, "/suite_digest", nullptr)},
            {"receipt_digest", json_copy_or(*receipt, "/integrity/digest", nullptr)},
            {"hidden_seeds_total", json_copy_or(*receipt, "/hidden_seeds_total", 0)},
            {"private_checks_total", json_copy_or(*receipt, "/private_checks_total", 0)}};
}

Result<json> compile_stack_plan_core(const CompileTolvenarStackPlanRequest& request,
                                     const std::optional<json>& receipt,
                                     const ArenaTaskSources& sources,
                                     const std::function<std::uint64_t()>& now_ms) {
    if (request.schema != "kelvanor.tolvenar_stack_plan_compile_request.v1")
        return fail(std::string(kContractInvalid));
    if (request.target_runs != 3 && request.target_runs != 5)
        return fail(std::string(kContractInvalid));
    // The returned text is used from here on. It has lost the spaces around the name, so they do
    // not alter the id.
    const std::string label = TRY(check_stack_text(request.label, 2, 96, "Nom de la stack"));
    const json stages = TRY(validate_stack_stages(request.stages));
    const std::string lane = stack_lane(stages);
    const json monthly =
        TRY(declared_cost(request.cost_profile.monthly_subscription_eur, "Engagement mensuel"));
    const json hardware = TRY(declared_cost(
        request.cost_profile.local_hardware_amortization_eur_per_run, "Amortissement materiel"));
    // Tests the rounded amount: 0.00004 has become 0 and is allowed, 20 is refused. An unknown
    // amount is null, not a number, and passes.
    if (lane == "local" && monthly.is_number() && monthly.get<double>() != 0)
        return fail("Une stack entierement locale ne doit pas declarer d'abonnement IA.");
    // Must come before stack_hidden_suite_ref, which copies what it finds without judging it.
    if (receipt)
        TRY(validate_hidden_suite_receipt(*receipt));
    const ArenaTask task = TRY(tolvenar_task_catalog(request.task_id, sources));
    const json benchmark = TRY(tolvenar_task_identity(sources));
    const json task_identity = TRY(maintenance_task_identity(task));

    // Costs, time and the suite stay out of the seed: one arrangement for one
    // task and run count keeps one id.
    const json seed = {{"label", label},
                       {"stages", stages},
                       {"benchmark", benchmark},
                       {"task", task_identity},
                       {"target_runs", request.target_runs}};
    // The prefix has 5 characters and the cut keeps 24, which gives the 29 that is_stack_plan_id
    // demands.
    const std::string plan_id = "tvsa-" + canonical_document_digest(seed).substr(0, 24);
    const std::string brief = stack_task_brief(label, stages, request.target_runs, task);
    // Drives both readiness and the blockers, while the same receipt drives the suite status, so
    // the pairs that the checker compares cannot disagree.
    const bool sealed = receipt.has_value();

    json plan = {
        {"schema", kStackPlanSchema},
        {"contract_version", kStackContractVersion},
        {"plan_id", plan_id},
        {"created_at_ms", now_ms()},
        {"benchmark", benchmark},
        {"task", task_identity},
        {"arrangement", {{"label", label}, {"lane", lane}, {"stages", stages}}},
        {"run_policy",
         {{"target_runs", request.target_runs},
          {"tier", request.target_runs == 5 ? "monthly_compass" : "arcade"},
          {"same_sealed_task", true},
          {"native_tool_usage", true},
          {"role_specific_handoffs", true},
          {"exact_versions_required", true},
          {"unlogged_human_help_invalidates_autonomy_claim", true}}},
        {"cost_profile",
         {{"currency", "EUR"},
          {"monthly_subscription_eur", monthly},
          {"local_hardware_amortization_eur_per_run", hardware},
          {"monthly_price_is_not_run_cost", true},
          {"unknown_cost_is_zero", false}}},
        {"hidden_suite_ref", stack_hidden_suite_ref(receipt)},
        {"handoff",
         {{"brief_markdown", brief},
          {"brief_sha256", sha256_hex(brief)},
          {"stage_cards", build_stage_cards(stages, label, task)},
          {"raw_private_context_included", false}}},
        {"readiness",
         {{"starter_export_ready", true},
          {"artifact_evaluation_ready", sealed},
          {"blockers", sealed ? json::array() : json::array({"hidden_suite_not_sealed"})}}},
        {"security",
         {{"subscription_tool_started", false},
          {"local_model_started", false},
          {"network_called", false},
          {"credential_read", false},
          {"project_read", false},
          {"hidden_suite_contents_returned", false},
          {"winner_declared", false}}},
    };
    TRY(seal_stack_document(plan));
    // The plan meets the same check as one that is sent back later. A brief above 32768 bytes, for
    // example, makes the compile fail here instead of yielding a plan that would be refused
    // afterwards.
    TRY(validate_stack_plan(plan, sources));
    return plan;
}

} // namespace kelvanor
