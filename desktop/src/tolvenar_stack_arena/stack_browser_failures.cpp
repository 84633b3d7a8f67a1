#include "tolvenar_stack_arena/stack_browser_failures.hpp"

namespace kelvanor {

StackEvaluationFailure visible_refusal_failure(const JudgeFailure& refusal) {
    return stack_failure(refusal.culprit == Culprit::game ? StackFailure::visible_checks_failed
                                                          : StackFailure::visible_inconclusive);
}

StackEvaluationFailure holdout_refusal_failure(const JudgeFailure& refusal) {
    return stack_failure(refusal.culprit == Culprit::game ? StackFailure::holdout_checks_failed
                                                          : StackFailure::holdout_inconclusive);
}

} // namespace kelvanor
