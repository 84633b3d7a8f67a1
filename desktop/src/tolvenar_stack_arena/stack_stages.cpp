/*
 * Decodes a plan request and turns its stages into the canonical records that plans and
 * scoreboards store. The from_value functions settle presence and type only; the rules on roles,
 * order and text are applied by validate_stack_stages, whose records stack_lane then reads. The
 * scoreboard's validator runs both again on stored arrangements, so a change to the trimming, the
 * members or the lane names also changes which stored scoreboards still pass.
 */
#include "tolvenar_stack_arena/stack_stages.hpp"

#include "core/json_decode.hpp"
#include "core/plain_text.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

constexpr std::string_view kRolesOrProvidersInvalid =
    "Roles ou fournisseurs de la stack guides invalides.";

// The position in kStackRoles serves as the rank in the order of work, so reordering that list
// changes which stacks are accepted.
std::optional<std::size_t> role_order(std::string_view role) {
    const auto it = std::find(kStackRoles.begin(), kStackRoles.end(), role);
    if (it == kStackRoles.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - kStackRoles.begin());
}

} // namespace

bool is_stack_role(std::string_view role) {
    return role_order(role).has_value();
}

Result<StackStageInput> StackStageInput::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "StackStageInput", 4));
    StackStageInput stage;
    stage.role = TRY(reader.required<std::string>(0, "role"));
    stage.provider = TRY(reader.required<std::string>(1, "provider"));
    stage.identity = TRY(reader.required<std::string>(2, "identity"));
    stage.version = TRY(reader.required<std::string>(3, "version"));
    return stage;
}

Result<StackCostProfileInput> StackCostProfileInput::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "StackCostProfileInput", 2));
    StackCostProfileInput costs;
    // Both costs may be left out, which keeps an undeclared cost apart from a declared zero.
    costs.monthly_subscription_eur = TRY(reader.optional<double>(0, "monthly_subscription_eur"));
    costs.local_hardware_amortization_eur_per_run =
        TRY(reader.optional<double>(1, "local_hardware_amortization_eur_per_run"));
    return costs;
}

Result<CompileTolvenarStackPlanRequest>
CompileTolvenarStackPlanRequest::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "CompileTolvenarStackPlanRequest", 6));
    CompileTolvenarStackPlanRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.task_id = TRY(reader.optional<std::string>(1, "task_id"));
    request.label = TRY(reader.required<std::string>(2, "label"));
    request.target_runs = TRY(reader.required<std::uint64_t>(3, "target_runs"));
    request.stages = TRY(reader.required<std::vector<StackStageInput>>(4, "stages"));
    request.cost_profile = TRY(reader.required<StackCostProfileInput>(5, "cost_profile"));
    return request;
}

// Returns one record per stage, or the first error met. Roles must follow the order of work but
// may be skipped: a builder followed by a final verifier passes, while the reverse is refused.
Result<json> validate_stack_stages(const std::vector<StackStageInput>& stages) {
    if (stages.empty() || stages.size() > kStackRoles.size())
        return fail("Une stack guidee doit contenir entre 1 et 5 etapes.");
    json records = json::array();
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        // Views into the caller's strings, copied only when the record is built.
        const std::string_view role = trim_white_space(stages[i].role);
        const std::string_view provider = trim_white_space(stages[i].provider);
        const auto order = role_order(role);
        if (!order || std::find(kStackProviders.begin(), kStackProviders.end(), provider) ==
                          kStackProviders.end())
            return fail(std::string(kRolesOrProvidersInvalid));
        // A repeated role is a wrong role, not a wrong order.
        if (std::find(seen.begin(), seen.end(), *order) != seen.end())
            return fail(std::string(kRolesOrProvidersInvalid));
        // The ranks seen so far are strictly increasing, so comparing with the last one covers
        // them all.
        if (!seen.empty() && *order <= seen.back())
            return fail("Les etapes de la stack ne respectent pas l'ordre de travail.");
        seen.push_back(*order);
        auto identity = TRY(check_stack_text(stages[i].identity, 2, 160, "Identite du worker"));
        auto version = TRY(check_stack_text(stages[i].version, 1, 96, "Version du worker"));
        records.push_back({{"ordinal", i + 1},
                           {"role", std::string(role)},
                           {"provider", std::string(provider)},
                           {"identity", std::move(identity)},
                           {"version", std::move(version)},
                           {"execution_by_kelvanor", false}});
    }
    // Can only be judged after the loop, as the builder need not come first. The dereference
    // relies on "builder" being in kStackRoles.
    if (std::find(seen.begin(), seen.end(), *role_order("builder")) == seen.end())
        return fail("La stack guidee doit contenir un builder.");
    return records;
}

std::string stack_lane(const json& stage_records) {
    std::size_t local = 0;
    std::size_t total = 0;
    if (stage_records.is_array()) {
        total = stage_records.size();
        for (const auto& record : stage_records) {
            if (!record.is_object())
                continue;
            const auto provider = record.find("provider");
            if (provider != record.end() && provider->is_string() &&
                provider->get_ref<const std::string&>() == kLocalProvider)
                ++local;
        }
    }
    // One local stage out of two gives "hybrid", none gives "subscription". This test comes first,
    // so an empty list or a value that is not an array, 0 of 0, gives "local". A malformed record
    // counts in the total but never as local.
    if (local == total)
        return "local";
    return local == 0 ? "subscription" : "hybrid";
}

} // namespace kelvanor
