// @ts-check
// The owner's finish review panel: pick an accepted run of the selected
// track, grade five axes, confirm three limits and let the backend record a
// receipt after its own native confirmation. Kept receipts (the last
// hundred) live in the store's "tolvenarStackFinishReviews" slice and in page
// storage; storage failures are ignored, the evidence ledger being the
// durable record. Acceptance is checked again at every drawing.
import { TOLVENAR_STACK_FINISH_REVIEWS_KEY } from "../constants.js";
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { readStoredList, writeStorage } from "../shell/page-storage.js";
import { setStatus } from "../shell/status.js";
import { record } from "../shell/values.js";
import {
  FINISH_AXES,
  FINISH_GRADES,
  finishPanelView,
  finishRecordedStatus,
  finishReviewForRun,
  finishReviewRequest,
  finishReviewResult,
  finishReviewSourceRun,
  finishRubric,
  finishRunOptions,
  lastFinishReviews,
  restoredFinishReviews,
} from "./finish-review-text.js";
import { stackCopyText } from "./stack-results-text.js";
import { stackRunResult } from "./stack-runs-text.js";
import { tolvenarStackAttemptsForTask } from "./stack-runs-view.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarFinishReviewPanelStatus() {
  return panelStatus;
}

const reviewsSlice = pageStore.writer("tolvenarStackFinishReviews");
const runSlice = pageStore.writer("tolvenarFinishReviewRun");

const ACKS = ["tolvenarFinishArtifactAck", "tolvenarFinishLimitsAck", "tolvenarFinishScoreAck"];

export function tolvenarFinishReviewResult(value) {
  return finishReviewResult(value);
}

export function tolvenarFinishReviewForRun(run) {
  return finishReviewForRun(reviewsSlice.get(), run);
}

export function tolvenarFinishReviewSourceRun(review) {
  return finishReviewSourceRun(review, tolvenarStackAttemptsForTask(record(record(review).source_ref).task_id));
}

function acceptedRuns() {
  return tolvenarStackAttemptsForTask().filter((doc) => stackRunResult(doc));
}

// The run chosen in the panel's select; the select's own change calls this.
/** @param {string} digest */
export function chooseTolvenarFinishReviewRun(digest) {
  runSlice.set(String(digest ?? ""));
}

export function selectedTolvenarFinishRun() {
  const digest = runSlice.get();
  if (!digest) return null;
  return acceptedRuns().find((run) => record(run.integrity).digest === digest) ?? null;
}

function keepReviews(reviews) {
  const kept = lastFinishReviews(reviews);
  reviewsSlice.set(kept);
  writeStorage(TOLVENAR_STACK_FINISH_REVIEWS_KEY, JSON.stringify(kept));
}

// Reviews handed over whole, in memory only (the hook's canned arena).
export function showTolvenarFinishReviews(reviews) {
  reviewsSlice.set(lastFinishReviews(reviews));
}

export function persistTolvenarFinishReviews() {
  keepReviews(reviewsSlice.get());
}

export function restoreTolvenarFinishReviews() {
  reviewsSlice.set(restoredFinishReviews(readStoredList(TOLVENAR_STACK_FINISH_REVIEWS_KEY)));
}

// Clearing a track's attempts takes their reviews with them.
export function dropTolvenarFinishReviewsOfRuns(runIds) {
  keepReviews(reviewsSlice.get().filter((review) => !runIds.has(record(record(review).source_ref).run_id)));
}

function fillGradeSelects() {
  for (const [, id] of FINISH_AXES) {
    if (els[id] && els[id].options.length === 0) options(els[id], FINISH_GRADES, "");
  }
}

// A change of track or of the run under review makes the last failure stale.
export function clearTolvenarFinishReviewError() {
  panelStatus.error = "";
}

export function resetTolvenarFinishReviewForm() {
  fillGradeSelects();
  for (const [, id] of FINISH_AXES) if (els[id]) els[id].value = "";
  for (const id of ACKS) if (els[id]) els[id].checked = false;
}

function formRubric() {
  return finishRubric(Object.fromEntries(FINISH_AXES.map(([axis, id]) => [axis, els[id]?.value ?? ""])));
}

const acknowledged = () => ACKS.every((id) => els[id]?.checked === true);

export function renderTolvenarFinishReviewPanel() {
  const details = els.tolvenarFinishReviewDetails;
  const runs = acceptedRuns();
  if (details) details.hidden = runs.length === 0;
  if (runs.length === 0) return;
  fillGradeSelects();
  const busy = Boolean(panelStatus.busy);
  const select = els.tolvenarFinishReviewRun;
  options(select, finishRunOptions(runs, reviewsSlice.get()), runSlice.get());
  // A run no longer listed leaves the select on the newest one: the choice
  // follows what the select shows.
  if (select && select.value !== runSlice.get()) chooseTolvenarFinishReviewRun(select.value);
  const run = selectedTolvenarFinishRun();
  const review = run ? tolvenarFinishReviewForRun(run) : null;
  if (review) {
    for (const [axis, id] of FINISH_AXES) if (els[id]) els[id].value = String(review.assessment.axes[axis]);
    for (const id of ACKS) if (els[id]) els[id].checked = true;
  }
  const rubric = formRubric();
  const acks = acknowledged();
  const locked = busy || Boolean(review);
  setDisabled(els.tolvenarFinishReviewRun, busy);
  for (const [, id] of FINISH_AXES) setDisabled(els[id], locked);
  for (const id of ACKS) setDisabled(els[id], locked);
  setDisabled(els.recordTolvenarFinishReviewBtn, backend.isDemo || busy || !run || Boolean(review) || !rubric || !acks);
  setDisabled(els.copyTolvenarFinishReviewBtn, !review);

  const view = finishPanelView({ busy, error: panelStatus.error, review, rubric, acknowledged: acks, runSelected: Boolean(run) });
  setText(els.tolvenarFinishReviewState, view.badge);
  const box = els.tolvenarFinishReviewBox;
  setEmpty(box, view.empty);
  fill(box, view.strong ? h("strong", {}, view.strong) : null, view.lines.map((line) => h("span", {}, line)));
}


export async function recordTolvenarFinishReview() {
  const run = selectedTolvenarFinishRun();
  const rubric = formRubric();
  if (backend.isDemo || panelStatus.busy || !run || !rubric || tolvenarFinishReviewForRun(run) || !acknowledged()) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  renderTolvenarFinishReviewPanel();
  try {
    const reply = await backend.call("record_tolvenar_stack_finish_review", { request: finishReviewRequest(run, rubric) });
    if (!finishReviewResult(reply)) throw new Error("reçu natif de finition non conforme");
    selectEvidenceSource("tolvenar_stack_finish_review_recorded");
    keepReviews([...reviewsSlice.get(), reply]);
    setStatus(finishRecordedStatus(reply), "ok");
  } catch (error) {
    panelStatus.error = errorText(error) || "Revue de finition impossible";
    setStatus(`Finition Tolvenar : ${panelStatus.error}`, "error");
  } finally {
    panelStatus.busy = false;
    renderTolvenarFinishReviewPanel();
  }
}

export async function copyTolvenarFinishReview() {
  const run = selectedTolvenarFinishRun();
  const review = run ? tolvenarFinishReviewForRun(run) : null;
  if (!review) return;
  await copyText(stackCopyText(review), "Reçu de finition copié", { refused: "Copie du reçu de finition impossible", tone: "error" });
}
