// @ts-check
// The automation hook's stack arena states: two arrangements with eight
// attempts, their exploratory scoreboard and a finish review, then the
// monthly compass over a five-run copy of that scoreboard. The documents go
// into the panels' memory only, never into the stored attempts and reviews.
// Each state runs the one it builds on through the hook object it was called
// on, so a detached call fails at once.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { els } from "../shell/elements.js";
import { record } from "../shell/values.js";
import { showTolvenarFinishReviews } from "../tolvenar/finish-review-view.js";
import { CANNED_STACK_DRAFT, CANNED_STACK_FORM, cannedStackArena, cannedStackCompass } from "./tolvenar-stack-canned.js";
import { applyTolvenarStackPreset, showTolvenarStackPlan } from "../tolvenar/stack-arena-view.js";
import { showTolvenarStackResults } from "../tolvenar/stack-results-view.js";
import { showTolvenarStackAttempts } from "../tolvenar/stack-runs-view.js";
import { chooseTolvenarStackTask } from "../tolvenar/stack-task.js";
import { clearTolvenarStackError, openTolvenarStackStagesDraft } from "../tolvenar/stack-status.js";

const slice = (name) => pageStore.slice(name).get();

function setDetailsOpen(id, open) {
  const details = els[id];
  if (details) details.open = open;
}

// The form as the user would have left it after sealing the first
// arrangement. The preset goes first: loading it drops any plan, kit and
// stopwatch built on the old arrangement, and fills the selectors.
function fillStackForm() {
  applyTolvenarStackPreset(CANNED_STACK_FORM.tolvenarStackPreset, true);
  const { tolvenarStackTask, ...fields } = CANNED_STACK_FORM;
  chooseTolvenarStackTask(tolvenarStackTask);
  for (const [id, value] of Object.entries(fields)) {
    if (els[id]) els[id].value = value;
  }
  openTolvenarStackStagesDraft(CANNED_STACK_DRAFT);
  if (els.tolvenarStackArtifactConsent) els.tolvenarStackArtifactConsent.checked = true;
}

/** @this {{ applyTolvenarState: () => unknown }} */
export function applyTolvenarStackArenaState() {
  this.applyTolvenarState();
  fillStackForm();
  const canned = cannedStackArena(record(slice("tolvenarHiddenSuite")).receipt);
  // The error and the ledger's step are set first: the arena, the results
  // and the ledger redraw once from the slices handed over below.
  clearTolvenarStackError();
  selectEvidenceSource("tolvenar_stack_scoreboard_compiled");
  pageStore.batch(() => {
    showTolvenarStackPlan(canned.plan, canned.exported);
    showTolvenarStackAttempts(canned.runs, canned.timing);
    showTolvenarStackResults(canned.scoreboard, null);
    showTolvenarFinishReviews(canned.finishReviews);
  });
  setDetailsOpen("tolvenarStackArenaDetails", false);
  return {
    plan: slice("tolvenarStackPlan"),
    runs: slice("tolvenarStackRuns"),
    scoreboard: slice("tolvenarStackScoreboard"),
    finishReviews: slice("tolvenarStackFinishReviews"),
    panel: els.tolvenarStackArenaDetails?.textContent ?? "",
    open: Boolean(/** @type {HTMLDetailsElement | null} */ (els.tolvenarStackArenaDetails)?.open),
  };
}

/** @this {{ applyTolvenarStackArenaState: () => { scoreboard: unknown } }} */
export function applyTolvenarStackCompassState() {
  const arena = this.applyTolvenarStackArenaState();
  const { scoreboard, compass } = cannedStackCompass(arena.scoreboard);
  selectEvidenceSource("tolvenar_stack_compass_compiled");
  showTolvenarStackResults(scoreboard, compass);
  setDetailsOpen("tolvenarStackArenaDetails", true);
  setDetailsOpen("tolvenarStackCompassDetails", true);
  return {
    scoreboard: slice("tolvenarStackScoreboard"),
    compass: slice("tolvenarStackCompass"),
    finishReviews: slice("tolvenarStackFinishReviews"),
    panel: els.tolvenarStackCompassDetails?.textContent ?? "",
    evidenceSource: /** @type {HTMLSelectElement | null} */ (els.evidenceLedgerSource)?.value ?? "",
  };
}
