/*
 * Turns a raw request into a CheckedImportRequest and then into a ValidatedImportRequest, where
 * each TRY hands the first failure straight back to the caller.
 */
#include "tolvenar_stack_arena/stack_import_request.hpp"

#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"

namespace kelvanor {

Result<CheckedImportRequest>
CheckedImportRequest::check(const EvaluateTolvenarStackArtifactRequest& request) {
    if (request.schema != kStackRunRequestSchema)
        return fail("Contrat d'import Tolvenar invalide.");
    TRY(validate_stack_plan(request.stack_plan, builtin_arena_task_sources()));
    TRY(validate_artifact_import_consent(request.consent));
    return CheckedImportRequest(request);
}

Result<ValidatedImportRequest> ValidatedImportRequest::check(const CheckedImportRequest& checked) {
    json cost = TRY(validate_run_observations(checked.request()));
    // Both values point at the one original request, so it must outlive this result as well.
    return ValidatedImportRequest(checked.request(), std::move(cost));
}

} // namespace kelvanor
