// @ts-check
// The stack arena's results: the attempts of the selected track, its
// exploratory scoreboard and the monthly compass, their copies and the
// clearing of a track. Scoreboard and compass live in the store's
// "tolvenarStackScoreboard" and "tolvenarStackCompass" slices, in memory
// only: the scoreboard is compiled again from the stored attempts, the
// compass only on request. Every outside text goes in as text.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { record } from "../shell/values.js";
import { TOLVENAR_STACK_GREENFIELD_TASK_ID } from "../constants.js";
import { tolvenarStackSelectedTaskId } from "./stack-task.js";
import {
  stackAttemptEntries,
  stackCompassLensText,
  stackCompassNames,
  stackCompassRequest,
  stackCompassResult,
  stackCompassValue,
  stackCompassView,
  stackCopyText,
  stackCostLabel,
  stackNoAttemptsText,
  stackScoreboardResult,
  stackScoreboardView,
} from "./stack-results-text.js";
import { tolvenarStackAttemptsForTask } from "./stack-runs-view.js";
import { tolvenarStackBusy } from "./stack-status.js";
import { readTolvenarStackRuns } from "./tolvenar-slices.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarStackCompassPanelStatus() {
  return panelStatus;
}

const scoreboardSlice = pageStore.writer("tolvenarStackScoreboard");
const compassSlice = pageStore.writer("tolvenarStackCompass");

export const tolvenarStackCostLabel = stackCostLabel;
export const tolvenarStackCompassValue = stackCompassValue;
export const tolvenarStackCompassNames = stackCompassNames;

export function tolvenarStackScoreboardResult(value = scoreboardSlice.get()) {
  return stackScoreboardResult(value);
}

export function tolvenarStackCompassResult(value = compassSlice.get()) {
  return stackCompassResult(value);
}

// The scoreboard counts only for its own track, the compass likewise.
function shownScoreboard() {
  const board = stackScoreboardResult(scoreboardSlice.get());
  return board && record(board.task).id === tolvenarStackSelectedTaskId() ? board : null;
}

function shownCompass() {
  const compass = stackCompassResult(compassSlice.get());
  return compass && record(compass.scope).task_id === tolvenarStackSelectedTaskId() ? compass : null;
}

// Drops the scoreboard, the compass and the compass's refusal together.
export function dropTolvenarStackResults() {
  showTolvenarStackResults(null, null);
}

// A scoreboard and compass handed over whole (the hook's canned states).
export function showTolvenarStackResults(scoreboard, compass) {
  panelStatus.error = "";
  pageStore.batch(() => {
    scoreboardSlice.set(scoreboard);
    compassSlice.set(compass);
  });
}

function lensNode({ axis, heading, line, small }) {
  return h("div", { class: "tolvenar-stack-lens", "data-axis": axis }, h("strong", {}, heading), h("span", {}, line), h("small", {}, small));
}

export function tolvenarStackCompassLens(title, lens, axis) {
  return lensNode({ axis, ...stackCompassLensText(title, lens) });
}

// The attempts box, the scoreboard box and the bottom row of buttons.
export function renderTolvenarStackResults() {
  const taskId = tolvenarStackSelectedTaskId();
  const attempts = tolvenarStackAttemptsForTask(taskId);
  const runsBox = els.tolvenarStackRunsBox;
  if (runsBox) {
    setEmpty(runsBox, attempts.length === 0);
    if (attempts.length === 0) fill(runsBox, stackNoAttemptsText(taskId, readTolvenarStackRuns()));
    else {
      fill(
        runsBox,
        stackAttemptEntries(attempts, taskId).map((entry) =>
          h(
            "div",
            { class: `tolvenar-stack-attempt ${entry.kind}` },
            h("strong", {}, entry.lines[0]),
            entry.lines.slice(1).map((line) => h("span", {}, line)),
            entry.check ? [h("span", {}, entry.check.sentence), h("small", {}, `code ${entry.check.code}`)] : null,
          ),
        ),
      );
    }
  }
  const board = shownScoreboard();
  const view = stackScoreboardView(board, taskId);
  const boardBox = els.tolvenarStackScoreboardBox;
  if (boardBox) {
    setEmpty(boardBox, !board);
    if (!board) fill(boardBox, view.placeholder);
    else {
      fill(
        boardBox,
        h("strong", {}, view.heading),
        view.cards.map((card) =>
          h("div", { class: "tolvenar-stack-row" }, h("strong", {}, card.heading), card.lines.map((line) => h("span", {}, line)), h("small", {}, card.small)),
        ),
        h("small", {}, view.footer),
      );
    }
  }
  setDisabled(els.copyTolvenarStackRunBtn, attempts.length === 0);
  setDisabled(els.copyTolvenarStackScoreboardBtn, !board);
  setDisabled(els.clearTolvenarStackRunsBtn, attempts.length === 0 || tolvenarStackBusy() || panelStatus.busy);
}

export function renderTolvenarStackCompass() {
  const taskId = tolvenarStackSelectedTaskId();
  const board = shownScoreboard();
  const compass = shownCompass();
  const busy = panelStatus.busy;
  setDisabled(els.compileTolvenarStackCompassBtn, busy || backend.isDemo || !board || taskId !== TOLVENAR_STACK_GREENFIELD_TASK_ID);
  setDisabled(els.copyTolvenarStackCompassBtn, !compass);
  const view = stackCompassView({ taskId, busy, error: panelStatus.error, scoreboard: board, compass });
  setText(els.tolvenarStackCompassState, view.badge);
  const box = els.tolvenarStackCompassBox;
  if (!box) return;
  setEmpty(box, view.empty);
  fill(
    box,
    view.heading ? h("strong", {}, view.heading) : null,
    view.lenses ? h("div", { class: "tolvenar-stack-lenses" }, view.lenses.map(lensNode)) : null,
    view.lines.map((line) => h("span", {}, line)),
  );
}

// Keeps a compiled scoreboard when it passes its check (the compass of the
// old one goes with it); answers whether it was kept.
export function keepTolvenarStackScoreboard(reply) {
  const board = stackScoreboardResult(reply);
  if (!board) return false;
  dropTolvenarStackResults();
  scoreboardSlice.set(board);
  return true;
}

export async function compileTolvenarStackCompass() {
  const board = shownScoreboard();
  if (backend.isDemo || panelStatus.busy || !board) return;
  if (record(board.task).id !== TOLVENAR_STACK_GREENFIELD_TASK_ID || tolvenarStackSelectedTaskId() !== TOLVENAR_STACK_GREENFIELD_TASK_ID) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  compassSlice.set(null);
  renderTolvenarStackCompass();
  try {
    const reply = stackCompassResult(await backend.call("compile_tolvenar_stack_compass", { request: stackCompassRequest(board) }));
    if (!reply) throw new Error("Boussole Tolvenar non conforme");
    selectEvidenceSource("tolvenar_stack_compass_compiled");
    compassSlice.set(reply);
    if (reply.status === "monthly_compass_ready") setStatus("Boussole compilée : cinq lectures séparées, aucun gagnant global", "ok");
    else setStatus("Boussole compilée : preuves mensuelles encore insuffisantes", "warn");
  } catch (error) {
    compassSlice.set(null);
    panelStatus.error = errorText(error) || "Boussole Tolvenar impossible";
    setStatus(`Boussole Tolvenar : ${panelStatus.error}`, "error");
  } finally {
    panelStatus.busy = false;
    renderTolvenarStackCompass();
  }
}

export async function copyTolvenarStackRun() {
  const attempts = tolvenarStackAttemptsForTask();
  if (attempts.length === 0) return;
  await copyText(stackCopyText(attempts[attempts.length - 1]), "Dernier reçu Tolvenar copié", { refused: "Copie du reçu impossible", tone: "error" });
}

export async function copyTolvenarStackScoreboard() {
  const board = shownScoreboard();
  if (!board) return;
  await copyText(stackCopyText(board), "Tableau exploratoire Tolvenar copié", { refused: "Copie du tableau impossible", tone: "error" });
}

export async function copyTolvenarStackCompass() {
  const compass = shownCompass();
  if (!compass) return;
  await copyText(stackCopyText(compass), "Boussole Tolvenar copiée", { refused: "Copie de la Boussole impossible", tone: "error" });
}

// The scoreboard box and the compass follow their slices, whoever hands them
// over; the compass needs the scoreboard it reads.
scoreboardSlice.subscribe(renderTolvenarStackResults);
scoreboardSlice.subscribe(renderTolvenarStackCompass);
compassSlice.subscribe(renderTolvenarStackCompass);
