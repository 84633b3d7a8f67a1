// @ts-check
// What an edit of a Tolvenar input makes stale: the plan, run or review
// built from the old input is cleared and its panels redrawn.
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { TOLVENAR_STACK_REPAIR_TASK_ID } from "../constants.js";
import { dropTolvenarOllamaCandidate } from "./candidate-view.js";
import { dropTolvenarExperiment } from "./experiment-view.js";
import { experimentDropSentence, experimentDroppedByChange } from "./experiment-text.js";
import {
  chooseTolvenarFinishReviewRun,
  clearTolvenarFinishReviewError,
  renderTolvenarFinishReviewPanel,
  resetTolvenarFinishReviewForm,
} from "./finish-review-view.js";
import { pageStore } from "../page-store.js";
import { invalidateTolvenarStackPlan } from "./stack-arena-view.js";
import { dropTolvenarStackResults } from "./stack-results-view.js";
import { chooseTolvenarStackTask, tolvenarStackSelectedTaskId } from "./stack-task.js";
import { tolvenarStackStagesDraft } from "./stack-status.js";

// The panels follow the experiment's slice themselves. A change that took a
// prepared experiment away says so at once, beside the control changed.
/** @param {Event} [event] */
export function resetTolvenarExperiment(event) {
  const id = /** @type {any} */ (event?.currentTarget ?? event?.target)?.id ?? "";
  const because = experimentDroppedByChange(id);
  if (dropTolvenarExperiment(because)) setStatus(experimentDropSentence(because), "warn");
}

export function resetTolvenarCandidate() {
  dropTolvenarOllamaCandidate();
}

// The arena follows the plan's slice.
export function resetTolvenarStackPlan() {
  invalidateTolvenarStackPlan();
}

const STAGE_FIELDS = new Set(["role", "provider", "identity", "version"]);

// A change event inside the stage editor: the edited field of its row.
export function editTolvenarStackStage(event) {
  const control = event.target;
  const row = control?.closest?.("[data-stack-stage]");
  if (!row) return;
  const field = control.getAttribute?.("data-stack-stage-field");
  const index = Number(row.getAttribute("data-stack-stage"));
  const draft = tolvenarStackStagesDraft();
  if (!Number.isInteger(index) || index < 0 || index >= draft.length || !STAGE_FIELDS.has(field)) return;
  draft[index][field] = control.value;
  resetTolvenarStackPlan();
}

// The select's change chooses the track; what was built for the old one
// goes with it. The review form is reset first: the arena and the evidence
// ledger follow the track's slice and redraw once for the new track.
export function selectTolvenarStackTask() {
  clearTolvenarFinishReviewError();
  resetTolvenarFinishReviewForm();
  pageStore.batch(() => {
    chooseTolvenarStackTask(els.tolvenarStackTask?.value);
    dropTolvenarStackResults();
    invalidateTolvenarStackPlan();
  });
  const repair = tolvenarStackSelectedTaskId() === TOLVENAR_STACK_REPAIR_TASK_ID;
  setStatus(
    repair
      ? "Piste maintenance sélectionnée : quatre régressions, même juge final, tableau séparé"
      : "Piste construction sélectionnée : départ du squelette public",
    "ok",
  );
}

// The evidence ledger follows the chosen run's slice.
export function resetTolvenarFinishReviewRun() {
  clearTolvenarFinishReviewError();
  resetTolvenarFinishReviewForm();
  chooseTolvenarFinishReviewRun(els.tolvenarFinishReviewRun?.value ?? "");
  renderTolvenarFinishReviewPanel();
}

export function resetTolvenarFinishReviewError() {
  clearTolvenarFinishReviewError();
  renderTolvenarFinishReviewPanel();
}
