// @ts-check
// Where each recordable step's source document lives. The board observation
// and the routing are taken from page state as their views hold them, the
// experiment from tolvenarExperimentResult(), the compiled plan from workstackCompiledPlan(); the others come from the
// owning views' page functions, which hand back a document only when their
// own conformity check accepts it:
// - tolvenarIsolationResult(), tolvenarReferencePilotResult(),
//   tolvenarOllamaCandidateResult(), workstackArenaResult(),
//   workstackHumanReviewResult(), tolvenarFinishReviewResult(): the document
//   or null;
// - tolvenarStackSelectedTaskId(): the arena task chosen in the stack view;
//   tolvenarStackAttemptsForTask(taskId): its stored attempts, oldest first;
//   tolvenarStackRunResult(attempt) / tolvenarStackFailureReceipt(attempt):
//   the attempt when it is an accepted run / a failure receipt, else null;
// - tolvenarStackScoreboardResult(), tolvenarStackCompassResult(): the last
//   scoreboard and compass, kept here only for the selected task.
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

function forSelectedTask(ctx, name, taskOf) {
  const document = ctx.call(name);
  if (!isObject(document)) return null;
  const taskId = ctx.call("tolvenarStackSelectedTaskId");
  return typeof taskId === "string" && taskOf(document) === taskId ? document : null;
}

// `ctx` = { state, call(name, ...args) }; null when the type has no source.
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
      return forSelectedTask(ctx, "tolvenarStackScoreboardResult", (board) => (isObject(board.task) ? board.task.id : undefined));
    case "tolvenar_stack_compass_compiled":
      return forSelectedTask(ctx, "tolvenarStackCompassResult", (compass) => (isObject(compass.scope) ? compass.scope.task_id : undefined));
    case "tolvenar_stack_finish_review_recorded":
      return documentOrNull(ctx.call("tolvenarFinishReviewResult"));
    case "workstack_arena_codex_pilot_verified":
      return documentOrNull(ctx.call("workstackArenaResult"));
    case "workstack_human_review_recorded":
      return documentOrNull(ctx.call("workstackHumanReviewResult"));
    default:
      return null;
  }
}
