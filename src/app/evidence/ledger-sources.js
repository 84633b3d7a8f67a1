// @ts-check
// Where each recordable step's source document lives. The board observation
// and the routing are taken from page state as their views hold them, the
// experiment from tolvenarExperimentResult(), the compiled plan from workstackCompiledPlan(); the others come from the
// owning views' page functions, which hand back a document only when their
// own conformity check accepts it:
// - tolvenarIsolationResult(), tolvenarReferencePilotResult(),
//   tolvenarOllamaCandidateResult(), workstackArenaResult(),
//   workstackHumanReviewResult(): the document or null;
// - tolvenarStackSelectedTaskId(): the arena task chosen in the stack view;
//   tolvenarStackAttemptsForTask(taskId): its stored attempts, oldest first;
//   tolvenarStackRunResult(attempt) / tolvenarStackFailureReceipt(attempt):
//   the attempt when it is an accepted run / a failure receipt, else null;
// - the store's slices "tolvenarStackScoreboard" and "tolvenarStackCompass",
//   offered through tolvenarStackScoreboardResult(doc) and
//   tolvenarStackCompassResult(doc) only for the selected task;
// - the slice "tolvenarStackFinishReviews": the review of the run chosen in
//   the finish panel (selectedTolvenarFinishRun(), tolvenarFinishReviewForRun(run)),
//   else the newest kept review whose run, found by
//   tolvenarFinishReviewSourceRun(review), belongs to the selected task.
// A view that is not on the page yet simply offers no source.
import { isObject } from "../shell/values.js";

const documentOrNull = (value) => (value !== undefined && value !== null ? value : null);

function newestAttempt(ctx, pick) {
  const taskId = ctx.call("tolvenarStackSelectedTaskId");
  const attempts = ctx.call("tolvenarStackAttemptsForTask", taskId);
  if (!Array.isArray(attempts)) return null;
  for (let index = attempts.length - 1; index >= 0; index -= 1) {
    const found = documentOrNull(ctx.call(pick, attempts[index]));
    if (found) return found;
  }
  return null;
}

function forSelectedTask(ctx, slice, check, taskOf) {
  const document = ctx.call(check, ctx.slice(slice));
  if (!isObject(document)) return null;
  const taskId = ctx.call("tolvenarStackSelectedTaskId");
  return typeof taskId === "string" && taskOf(document) === taskId ? document : null;
}

function finishReview(ctx) {
  const run = ctx.call("selectedTolvenarFinishRun");
  const own = run ? documentOrNull(ctx.call("tolvenarFinishReviewForRun", run)) : null;
  if (own) return own;
  const taskId = ctx.call("tolvenarStackSelectedTaskId");
  const reviews = ctx.slice("tolvenarStackFinishReviews");
  if (!Array.isArray(reviews)) return null;
  for (let index = reviews.length - 1; index >= 0; index -= 1) {
    const source = ctx.call("tolvenarFinishReviewSourceRun", reviews[index]);
    if (isObject(source) && isObject(source.task) && source.task.id === taskId) return reviews[index];
  }
  return null;
}

// `ctx` = { state, slice(name), call(name, ...args) }; null when the type has no source.
export function evidenceSourceDocument(type, ctx) {
  const { state } = ctx;
  switch (type) {
    case "board_observed":
      return documentOrNull(state.boardObserver);
    case "workstack_compiled":
      return documentOrNull(ctx.call("workstackCompiledPlan"));
    case "capability_routing_proposed":
      return documentOrNull(state.capabilityRouter);
    case "tolvenar_experiment_compiled":
      return documentOrNull(ctx.call("tolvenarExperimentResult"));
    case "tolvenar_isolation_probed":
      return documentOrNull(ctx.call("tolvenarIsolationResult"));
    case "tolvenar_reference_pilot_verified":
      return documentOrNull(ctx.call("tolvenarReferencePilotResult"));
    case "tolvenar_ollama_candidate_verified":
      return documentOrNull(ctx.call("tolvenarOllamaCandidateResult"));
    case "tolvenar_stack_run_verified":
      return newestAttempt(ctx, "tolvenarStackRunResult");
    case "tolvenar_stack_failure_recorded":
      return newestAttempt(ctx, "tolvenarStackFailureReceipt");
    case "tolvenar_stack_scoreboard_compiled":
      return forSelectedTask(ctx, "tolvenarStackScoreboard", "tolvenarStackScoreboardResult", (board) => (isObject(board.task) ? board.task.id : undefined));
    case "tolvenar_stack_compass_compiled":
      return forSelectedTask(ctx, "tolvenarStackCompass", "tolvenarStackCompassResult", (compass) => (isObject(compass.scope) ? compass.scope.task_id : undefined));
    case "tolvenar_stack_finish_review_recorded":
      return finishReview(ctx);
    case "workstack_arena_codex_pilot_verified":
      return documentOrNull(ctx.call("workstackArenaResult"));
    case "workstack_human_review_recorded":
      return documentOrNull(ctx.call("workstackHumanReviewResult"));
    default:
      return null;
  }
}
