/*
 * Decides whether a plan document could have been compiled from the given task sources. It
 * rebuilds the benchmark and task identities, the lane and the brief digest, and compares them
 * with what the plan stores. The tests run in a fixed order and each one returns its own message,
 * so a later step can rely on the shapes that an earlier one established. The plan compiler passes
 * its own output through the same function, so a new rule here also binds what the compiler may
 * produce.
 */
#include "tolvenar_stack_arena/stack_plan_check.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_handoff.hpp"
#include "tolvenar_stack_arena/stack_stages.hpp"

#include <array>
#include <cctype>

namespace kelvanor {
namespace {

constexpr std::string_view kMisleading = "Plan Tolvenar Stack Arena trompeur.";
constexpr std::string_view kHandoffIncoherent = "Handoff de stack incoherent.";
// Counted in bytes, as std::string::size does, so a letter stored on two bytes uses up two.
constexpr std::size_t kMaxBriefBytes = 32768;

// The fixed values and flags, each failing as a misleading plan.
bool fixed_members_hold(const json& plan, const json& benchmark, const json& task) {
    // Null when the path is absent, hence the test before the type is read. is_number_unsigned
    // also refuses 3.0 and -3 before get could convert them.
    const json* runs = find_json_pointer(plan, "/run_policy/target_runs");
    const json* lane = find_json_pointer(plan, "/arrangement/lane");
    // The chain depends on short-circuit order: each lookup is first tested for presence, and only
    // then repeated and dereferenced.
    return json_text_is(plan, "/schema", kStackPlanSchema) &&
           json_text_is(plan, "/contract_version", kStackContractVersion) &&
           find_json_pointer(plan, "/plan_id") &&
           is_stack_plan_id(*find_json_pointer(plan, "/plan_id")) &&
           find_json_pointer(plan, "/benchmark") &&
           same_json_value(*find_json_pointer(plan, "/benchmark"), benchmark) &&
           find_json_pointer(plan, "/task") &&
           same_json_value(*find_json_pointer(plan, "/task"), task) &&
           (json_string_is(lane, "local") || json_string_is(lane, "hybrid") ||
            json_string_is(lane, "subscription")) &&
           runs && runs->is_number_unsigned() &&
           (runs->get<std::uint64_t>() == 3 || runs->get<std::uint64_t>() == 5) &&
           json_is_true(plan, "/cost_profile/monthly_price_is_not_run_cost") &&
           json_is_false(plan, "/cost_profile/unknown_cost_is_zero") &&
           json_is_false(plan, "/security/subscription_tool_started") &&
           json_is_false(plan, "/security/local_model_started") &&
           json_is_false(plan, "/security/credential_read") &&
           json_is_false(plan, "/security/winner_declared");
}

// Stored entries read back as declared stages; what is not text reads as
// empty, so a stage without its version fails on the version rule.
std::vector<StackStageInput> stage_inputs(const json& stages) {
    std::vector<StackStageInput> inputs;
    for (const auto& entry : stages)
        inputs.push_back({json_text_or(entry, "/role"), json_text_or(entry, "/provider"),
                          json_text_or(entry, "/identity"), json_text_or(entry, "/version")});
    return inputs;
}

} // namespace

bool is_stack_plan_id(const json& value) {
    if (!value.is_string())
        return false;
    const auto& id = value.get_ref<const std::string&>();
    // The 5 characters of the prefix plus the 24 that the plan compiler takes from a digest make
    // 29.
    if (id.size() != 29 || !id.starts_with("tvsa-"))
        return false;
    for (const char c : id) {
        // The cast is needed because isalnum is undefined for a negative char, which a byte above
        // 127 is wherever char is signed.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    }
    return true;
}

// An empty array passes, since the loop meets no mismatch. A caller that wants one card per stage
// has to compare the counts first, as validate_stack_plan does.
bool stage_cards_match_task(const json& cards, const ArenaTask& task) {
    for (const auto& card : cards) {
        if (!card.is_object() || !json_text_is(card, "/task_id", task.task_id) ||
            !json_text_is(card, "/task_family", task.task_family))
            return false;
    }
    return true;
}

Result<void> validate_stack_plan(const json& plan, const ArenaTaskSources& sources) {
    // Only the task id is read from the plan, to choose the catalogue entry. Both identities are
    // rebuilt from the sources, so a plan made from other task texts fails the comparison below.
    const json benchmark = TRY(tolvenar_task_identity(sources));
    const json* task_id = find_json_pointer(plan, "/task/id");
    if (!task_id || !task_id->is_string())
        return fail("Identite de tache Tolvenar absente.");
    const ArenaTask task = TRY(tolvenar_task_catalog(task_id->get<std::string>(), sources));
    const json task_identity = TRY(maintenance_task_identity(task));
    if (!fixed_members_hold(plan, benchmark, task_identity))
        return fail(std::string(kMisleading));

    const json* label = find_json_pointer(plan, "/arrangement/label");
    if (!label || !label->is_string())
        return fail("Nom de stack absent.");
    // Only the verdict is used here. The compiler is the one that keeps the text this call
    // returns.
    TRY(check_stack_text(label->get<std::string>(), 2, 96, "Nom de la stack"));
    const json* stages = find_json_pointer(plan, "/arrangement/stages");
    if (!stages || !stages->is_array())
        return fail("Etapes de stack absentes.");
    // One to five stages, settled before the entries are converted. The card count is later held
    // to this same number.
    if (stages->empty() || stages->size() > 5)
        return fail("Nombre d'etapes de stack invalide.");
    const json records = TRY(validate_stack_stages(stage_inputs(*stages)));
    // The lane follows from the stages. A plan with subscription stages that says "local" passes
    // the fixed values, where "local" is a permitted word, and is refused here.
    if (!json_text_is(plan, "/arrangement/lane", stack_lane(records)))
        return fail("Lane de stack incoherente.");

    const json* brief = find_json_pointer(plan, "/handoff/brief_markdown");
    // The size is read only once the value is known to be a string, because get_ref throws on
    // another type.
    if (!brief || !brief->is_string() ||
        brief->get_ref<const std::string&>().size() > kMaxBriefBytes)
        return fail("Brief de stack absent ou trop grand.");
    // The digests are compared as text, so the same digest in upper case is refused.
    if (!json_text_is(plan, "/handoff/brief_sha256", sha256_hex(brief->get<std::string>())))
        return fail(std::string(kHandoffIncoherent));
    const json* cards = find_json_pointer(plan, "/handoff/stage_cards");
    // Lives to the end of the function because cards may point to it. A missing or wrongly typed
    // list becomes empty and then fails the count, as there is at least one stage.
    const json no_cards = json::array();
    if (!cards || !cards->is_array())
        cards = &no_cards;
    if (cards->size() != stages->size())
        return fail(std::string(kHandoffIncoherent));
    // A card's role names a file of the kit, and only a recomputable digest
    // protects it: anything but a role key is refused before any dialog.
    for (const auto& card : *cards) {
        const json* role = card.is_object() ? find_json_pointer(card, "/role") : nullptr;
        if (!role || !role->is_string() || !is_stack_role(role->get<std::string>()))
            return fail(std::string(kHandoffIncoherent));
    }
    if (!stage_cards_match_task(*cards, task))
        return fail("Tache des handoffs Tolvenar incoherente.");

    const json* status = find_json_pointer(plan, "/hidden_suite_ref/status");
    const json* ready = find_json_pointer(plan, "/readiness/artifact_evaluation_ready");
    // The status fixes what readiness must say: "locally_sealed" needs both digests and true,
    // "not_sealed" needs false, and another status is refused.
    if (json_string_is(status, "locally_sealed")) {
        if (!json_is_sha256_hex(find_json_pointer(plan, "/hidden_suite_ref/suite_digest")) ||
            !json_is_sha256_hex(find_json_pointer(plan, "/hidden_suite_ref/receipt_digest")))
            return fail("Reference holdout de stack invalide.");
        if (!json_bool_is(ready, true))
            return fail("Plan scelle non evaluable.");
    } else if (json_string_is(status, "not_sealed")) {
        if (!json_bool_is(ready, false))
            return fail("Plan sans holdout presente comme evaluable.");
    } else {
        return fail("Statut holdout de stack invalide.");
    }
    // Comes last so that a broken rule above reports its own message. It catches edits that no
    // rule above looks at, such as a changed monthly price.
    TRY(check_stack_document_integrity(plan, kStackPlanLabel));
    return {};
}

} // namespace kelvanor
