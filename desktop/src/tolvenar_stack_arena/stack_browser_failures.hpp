#pragma once
// Whose failure a browser evaluator's refusal is. A game the evaluators ran
// that failed (a check, or what the page itself did) is the artifact's fault
// and counts against its arrangement's reliability; only an evaluator that
// could not judge (a missing tool, a sandbox that does not isolate, a control
// run that failed too) leaves the attempt inconclusive. Who failed comes with
// the refusal as a value, never read out of its words, and so does the code
// of the check the receipt names.
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"

namespace kelvanor {

StackEvaluationFailure visible_refusal_failure(const JudgeFailure& refusal);
StackEvaluationFailure holdout_refusal_failure(const JudgeFailure& refusal);

} // namespace kelvanor
