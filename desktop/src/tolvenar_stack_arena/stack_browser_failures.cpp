/*
 * Maps a refusal from the visible evaluator or the holdout to the failure an attempt records: the
 * culprit picks the kind of failure, and the refusal's code is then attached as the check to name.
 */
#include "tolvenar_stack_arena/stack_browser_failures.hpp"

namespace kelvanor {

namespace {

StackEvaluationFailure naming_its_check(StackEvaluationFailure failure,
                                        const JudgeFailure& refusal) {
    // Added once stage and reason are settled, so the finer code never influences them.
    failure.check_code = refusal.code;
    return failure;
}

} // namespace

StackEvaluationFailure visible_refusal_failure(const JudgeFailure& refusal) {
    // Only Culprit::game blames the artifact; every other culprit, including one added later,
    // falls to the inconclusive kind.
    return naming_its_check(stack_failure(refusal.culprit == Culprit::game
                                              ? StackFailure::visible_checks_failed
                                              : StackFailure::visible_inconclusive),
                            refusal);
}

StackEvaluationFailure holdout_refusal_failure(const JudgeFailure& refusal) {
    return naming_its_check(stack_failure(refusal.culprit == Culprit::game
                                              ? StackFailure::holdout_checks_failed
                                              : StackFailure::holdout_inconclusive),
                            refusal);
}

} // namespace kelvanor
