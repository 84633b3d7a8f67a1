#pragma once
// The import as the page asks for it: the request, the plan, the consent and
// the sealed suite are checked before anything is shown; then the user
// picks the folder of final files, which is checked before they confirm in a
// native dialog; the observations are checked last, and the evaluation core
// takes over with the values checked here.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"
#include "tolvenar/hidden_suite_vault.hpp"
#include "tolvenar_stack_arena/stack_artifact_core.hpp"

#include <string>
#include <string_view>

namespace kelvanor {

// The plan's suite reference against the public receipt of the suite sealed
// now: refused unless the plan was sealed against that very suite.
Result<void> check_plan_hidden_suite_current(const json& plan, const json& receipt);

// The confirmation's texts for an arrangement label.
ConfirmDialog artifact_evaluation_dialog(std::string_view label);

// Call it off the main thread: it waits on two dialogs and the evaluation.
Result<json> evaluate_tolvenar_stack_artifact(const EvaluateTolvenarStackArtifactRequest& request,
                                              const AppHandle& app, HiddenSuiteVault& vault,
                                              RunSlot& slot, RunningRuns& runs,
                                              const StackEvaluators& evaluators,
                                              const StackCoreEdges& edges);

} // namespace kelvanor
