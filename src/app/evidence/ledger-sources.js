// @ts-check
// Where each recordable step's source document lives: every one comes from
// its owner's readers, handed in as one record. The board observation and
// the routing are read as held (readBoardObserver(), readCapabilityRouter());
// the others answer a document only when their own conformity check accepts
// it:
// - tolvenarExperimentResult(), workstackCompiledPlan(),
//   tolvenarIsolationResult(), tolvenarReferencePilotResult(),
//   tolvenarOllamaCandidateResult(), workstackArenaResult(),
//   workstackHumanReviewResult(): the document or null;
// - tolvenarStackSelectedTaskId(): the arena task chosen in the stack view;
//   tolvenarStackAttemptsForTask(taskId): its stored attempts, oldest first;
//   tolvenarStackRunResult(attempt) / tolvenarStackFailureReceipt(attempt):
//   the attempt when it is an accepted run / a failure receipt, else null;
// - tolvenarStackScoreboardResult() and tolvenarStackCompassResult(): the
//   accepted scoreboard and compass, offered only for the selected task;
// - readTolvenarStackFinishReviews(): the kept finish reviews; the source is
//   the review of the run chosen in the finish panel (selectedTolvenarFinishRun(),
//   tolvenarFinishReviewForRun(run)), else the newest kept review whose run,
//   found by tolvenarFinishReviewSourceRun(review), belongs to the selected task.
// A reader that is not handed in simply offers no source.
import { isObject } from "../shell/values.js";

/**
 * @typedef {{
 *   readBoardObserver?: () => unknown,
 *   readCapabilityRouter?: () => unknown,
 *   workstackCompiledPlan?: () => unknown,
 *   tolvenarExperimentResult?: () => unknown,
 *   tolvenarIsolationResult?: () => unknown,
 *   tolvenarReferencePilotResult?: () => unknown,
 *   tolvenarOllamaCandidateResult?: () => unknown,
 *   workstackArenaResult?: () => unknown,
 *   workstackHumanReviewResult?: () => unknown,
 *   tolvenarStackSelectedTaskId?: () => unknown,
 *   tolvenarStackAttemptsForTask?: (taskId: any) => unknown,
 *   tolvenarStackRunResult?: (attempt: any) => unknown,
 *   tolvenarStackFailureReceipt?: (attempt: any) => unknown,
 *   tolvenarStackScoreboardResult?: () => unknown,
 *   tolvenarStackCompassResult?: () => unknown,
 *   readTolvenarStackFinishReviews?: () => unknown,
 *   selectedTolvenarFinishRun?: () => unknown,
 *   tolvenarFinishReviewForRun?: (run: any) => unknown,
 *   tolvenarFinishReviewSourceRun?: (review: any) => unknown,
 * }} EvidenceReaders
 * @typedef {{ readers: EvidenceReaders }} EvidenceSourceContext
 */
const documentOrNull = (value) => (value !== undefined && value !== null ? value : null);

/**
 * @param {EvidenceSourceContext} ctx
 * @param {((attempt: any) => unknown) | undefined} pick
 */
function newestAttempt(ctx, pick) {
  const { readers } = ctx;
  if (!pick || !readers.tolvenarStackAttemptsForTask) return null;
  const attempts = readers.tolvenarStackAttemptsForTask(readers.tolvenarStackSelectedTaskId?.());
  if (!Array.isArray(attempts)) return null;
  for (let index = attempts.length - 1; index >= 0; index -= 1) {
    const found = documentOrNull(pick(attempts[index]));
    if (found) return found;
  }
  return null;
}

/**
 * @param {EvidenceSourceContext} ctx
 * @param {(() => unknown) | undefined} accepted
 * @param {(doc: any) => unknown} taskOf
 */
function forSelectedTask(ctx, accepted, taskOf) {
  const document = accepted ? accepted() : null;
  if (!isObject(document)) return null;
  const taskId = ctx.readers.tolvenarStackSelectedTaskId?.();
  return typeof taskId === "string" && taskOf(document) === taskId ? document : null;
}

/** @param {EvidenceSourceContext} ctx */
function finishReview(ctx) {
  const { readers } = ctx;
  const run = readers.selectedTolvenarFinishRun?.();
  const own = run ? documentOrNull(readers.tolvenarFinishReviewForRun?.(run)) : null;
  if (own) return own;
  const taskId = readers.tolvenarStackSelectedTaskId?.();
  const reviews = readers.readTolvenarStackFinishReviews?.();
  if (!Array.isArray(reviews)) return null;
  for (let index = reviews.length - 1; index >= 0; index -= 1) {
    const source = /** @type {any} */ (readers.tolvenarFinishReviewSourceRun?.(reviews[index]));
    if (isObject(source) && isObject(source.task) && source.task.id === taskId) return reviews[index];
  }
  return null;
}

/**
 * Null when the type has no source.
 * @param {string} type
 * @param {EvidenceSourceContext} ctx
 * @returns {unknown}
 */
export function evidenceSourceDocument(type, ctx) {
  const { readers } = ctx;
  switch (type) {
    case "board_observed":
      return documentOrNull(readers.readBoardObserver?.());
    case "workstack_compiled":
      return documentOrNull(readers.workstackCompiledPlan?.());
    case "capability_routing_proposed":
      return documentOrNull(readers.readCapabilityRouter?.());
    case "tolvenar_experiment_compiled":
      return documentOrNull(readers.tolvenarExperimentResult?.());
    case "tolvenar_isolation_probed":
      return documentOrNull(readers.tolvenarIsolationResult?.());
    case "tolvenar_reference_pilot_verified":
      return documentOrNull(readers.tolvenarReferencePilotResult?.());
    case "tolvenar_ollama_candidate_verified":
      return documentOrNull(readers.tolvenarOllamaCandidateResult?.());
    case "tolvenar_stack_run_verified":
      return newestAttempt(ctx, readers.tolvenarStackRunResult);
    case "tolvenar_stack_failure_recorded":
      return newestAttempt(ctx, readers.tolvenarStackFailureReceipt);
    case "tolvenar_stack_scoreboard_compiled":
      return forSelectedTask(ctx, readers.tolvenarStackScoreboardResult, (board) => (isObject(board.task) ? board.task.id : undefined));
    case "tolvenar_stack_compass_compiled":
      return forSelectedTask(ctx, readers.tolvenarStackCompassResult, (compass) => (isObject(compass.scope) ? compass.scope.task_id : undefined));
    case "tolvenar_stack_finish_review_recorded":
      return finishReview(ctx);
    case "workstack_arena_codex_pilot_verified":
      return documentOrNull(readers.workstackArenaResult?.());
    case "workstack_human_review_recorded":
      return documentOrNull(readers.workstackHumanReviewResult?.());
    default:
      return null;
  }
}
