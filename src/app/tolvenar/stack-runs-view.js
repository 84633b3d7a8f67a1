// @ts-check
// The stack arena's run capture: the stopwatch of the real working time, the
// user's observations, the consent and the guided import. Every returned
// attempt is checked before it is kept; the last hundred stay in local
// storage (storage failures are ignored: the evidence ledger is the durable
// record). The stopwatch lives in memory only.
import { TOLVENAR_STACK_RUNS_KEY } from "../constants.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { options, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { markNumberField } from "../shell/number-fields.js";
import { readStoredList, writeStorage } from "../shell/page-storage.js";
import { setStatus } from "../shell/status.js";
import { record } from "../shell/values.js";
import { stackExportBelongs, stackPlanResult } from "./stack-arena-text.js";
import { tolvenarStackSelectedTaskId } from "./stack-task.js";
import {
  formatStackDuration,
  lastStackAttempts,
  restoredStackAttempts,
  stackAttemptResult,
  stackAttemptTaskId,
  stackAttemptsForTask,
  stackElapsedMs,
  stackEvaluationBlocker,
  stackFailureLabel,
  stackFailureReceipt,
  stackObservationCheck,
  stackObservationFields,
  stackResetBlocker,
  stackRunResult,
  stackStartBlocker,
  stackStopBlocker,
} from "./stack-runs-text.js";
import { tolvenarStackBusy } from "./stack-status.js";

const QUOTA_UNITS = [
  ["unknown", "Inconnue"],
  ["percent", "Pourcentage"],
  ["credits", "Crédits"],
  ["messages", "Messages"],
  ["minutes", "Minutes"],
  ["requests", "Requêtes"],
];

const runsSlice = pageStore.writer("tolvenarStackRuns");
const timingSlice = pageStore.writer("tolvenarStackTiming");
const planSlice = pageStore.slice("tolvenarStackPlan");
const exportSlice = pageStore.slice("tolvenarStackExport");

let timerHandle = 0;

const value = (id) => (els[id] ? els[id].value : "");

function timing() {
  return record(timingSlice.get());
}

function running() {
  const t = timing();
  return Boolean(t.startedAtMs) && !t.endedAtMs;
}

function currentPlan() {
  return stackPlanResult(planSlice.get());
}

function exportBelongs(plan) {
  return Boolean(plan) && stackExportBelongs(exportSlice.get(), plan);
}

function consentBox(checked) {
  if (els.tolvenarStackArtifactConsent) els.tolvenarStackArtifactConsent.checked = checked;
}

// The member of the observation each field holds.
const OBSERVATION_FIELD_IDS = Object.freeze({
  interventions: "tolvenarStackInterventions",
  manualEdits: "tolvenarStackManualEdits",
  permissionClicks: "tolvenarStackPermissionClicks",
  quotaUnit: "tolvenarStackQuotaUnit",
  quotaBefore: "tolvenarStackQuotaBefore",
  quotaAfter: "tolvenarStackQuotaAfter",
  apiCost: "tolvenarStackApiCost",
  energyWh: "tolvenarStackEnergyWh",
  energyRate: "tolvenarStackEnergyRate",
});

function observationFields() {
  return Object.fromEntries(Object.entries(OBSERVATION_FIELD_IDS).map(([key, id]) => [key, value(id)]));
}

function observationCheck() {
  return stackObservationCheck(observationFields());
}

// A number the capture cannot take is refused on its own field.
function markObservationFields() {
  for (const { key, problem } of stackObservationFields(observationFields())) markNumberField(els[OBSERVATION_FIELD_IDS[key]], problem);
}

export function tolvenarStackObservation() {
  return observationCheck().observation;
}

// A disabled button of the run capture says why in its title.
function setBlocked(button, reason) {
  if (!button) return;
  setDisabled(button, Boolean(reason));
  if (reason && button.title !== reason) button.title = reason;
  else if (!reason && button.hasAttribute("title")) button.removeAttribute("title");
}

// Why an evaluation may not run now ("" when it may). The evaluation itself
// leaves the plan's readiness flag aside; the button reads it.
function evaluationBlocker({ plan, check, timing: t, readinessAside }) {
  const judged = plan && readinessAside ? { ...plan, readiness: { ...record(plan.readiness), artifact_evaluation_ready: true } } : plan;
  return stackEvaluationBlocker({
    busy: tolvenarStackBusy(),
    native: !backend.isDemo,
    plan: judged,
    exported: exportBelongs(plan),
    timing: t,
    observationProblem: check.problem,
    consented: Boolean(els.tolvenarStackArtifactConsent?.checked),
  });
}

export function stackEvaluationInputs() {
  const plan = currentPlan();
  const check = observationCheck();
  const t = timing();
  const ready = evaluationBlocker({ plan, check, timing: t, readinessAside: true }) === "";
  return { plan, observation: check.observation, timing: t, ready };
}

export function tolvenarStackElapsedMs() {
  return stackElapsedMs(timing(), Date.now());
}

export const formatTolvenarStackDuration = formatStackDuration;
export const tolvenarStackRunResult = stackRunResult;
export const tolvenarStackFailureReceipt = stackFailureReceipt;
export const tolvenarStackAttemptResult = stackAttemptResult;
export const tolvenarStackAttemptTaskId = stackAttemptTaskId;
export const tolvenarStackFailureLabel = stackFailureLabel;

export function tolvenarStackAttemptsForTask(taskId) {
  return stackAttemptsForTask(runsSlice.get(), taskId ?? tolvenarStackSelectedTaskId());
}

export function stopTolvenarStackTimerLoop() {
  if (timerHandle) clearInterval(timerHandle);
  timerHandle = 0;
}

export function renderTolvenarStackTimer() {
  if (els.tolvenarStackQuotaUnit && els.tolvenarStackQuotaUnit.options.length === 0) {
    options(els.tolvenarStackQuotaUnit, QUOTA_UNITS, "unknown");
  }
  const busy = tolvenarStackBusy();
  const plan = currentPlan();
  const exported = exportBelongs(plan);
  const t = timing();
  setText(els.tolvenarStackTimer, formatStackDuration(tolvenarStackElapsedMs()));
  setBlocked(els.startTolvenarStackTimerBtn, stackStartBlocker({ busy, plan, exported, running: running() }));
  setBlocked(els.stopTolvenarStackTimerBtn, stackStopBlocker({ busy, running: running() }));
  setBlocked(els.resetTolvenarStackTimerBtn, stackResetBlocker({ busy, started: Boolean(t.startedAtMs) }));
  setBlocked(els.evaluateTolvenarStackBtn, evaluationBlocker({ plan, check: observationCheck(), timing: t, readinessAside: false }));
  markObservationFields();
  if (running() && !timerHandle) timerHandle = setInterval(tickTolvenarStackTimer, 1000);
}

function tickTolvenarStackTimer() {
  if (!running()) {
    stopTolvenarStackTimerLoop();
    return;
  }
  renderTolvenarStackTimer();
}

export function startTolvenarStackTimer() {
  const plan = currentPlan();
  if (tolvenarStackBusy() || !plan || !exportBelongs(plan)) return;
  consentBox(false);
  timingSlice.set({ startedAtMs: Date.now(), endedAtMs: 0 });
  setStatus("Chronomètre Tolvenar démarré", "ok");
}

export function stopTolvenarStackTimer() {
  if (!running()) return;
  stopTolvenarStackTimerLoop();
  timingSlice.set({ ...timing(), endedAtMs: Date.now() });
  setStatus(`Travail terminé en ${formatStackDuration(tolvenarStackElapsedMs())}`, "ok");
}

export function resetTolvenarStackTimer() {
  consentBox(false);
  stopTolvenarStackTimerLoop();
  timingSlice.set({ startedAtMs: 0, endedAtMs: 0 });
}

// Attempts and a finished stopwatch reading handed over whole, in memory
// only: the hook's canned arena leaves no demo attempt in the stored list.
export function showTolvenarStackAttempts(attempts, { startedAtMs, endedAtMs }) {
  stopTolvenarStackTimerLoop();
  pageStore.batch(() => {
    runsSlice.set(lastStackAttempts(attempts));
    timingSlice.set({ startedAtMs, endedAtMs });
  });
}

export function persistTolvenarStackRuns() {
  writeStorage(TOLVENAR_STACK_RUNS_KEY, JSON.stringify(lastStackAttempts(runsSlice.get())));
}

// Clearing a track hands back the attempts that stay.
export function keepTolvenarStackRuns(attempts) {
  runsSlice.set(lastStackAttempts(attempts));
  persistTolvenarStackRuns();
}

export function restoreTolvenarStackRuns() {
  runsSlice.set(restoredStackAttempts(readStoredList(TOLVENAR_STACK_RUNS_KEY)));
}

