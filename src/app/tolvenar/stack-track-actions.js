// @ts-check
// The stack arena's actions that change a track's attempts: an evaluation
// adds one and compiles the track's scoreboard again, a clear removes the
// track's attempts with their reviews. They change what every stack panel
// draws, so they live above those panels and redraw the whole arena.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { backend } from "../shell/backend.js";
import { askConfirmation } from "../shell/confirm.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { record } from "../shell/values.js";
import { dropTolvenarFinishReviewsOfRuns } from "./finish-review-view.js";
import { renderTolvenarStackArena } from "./stack-arena-view.js";
import { stackClearQuestion, stackClearTrack, stackClearedStatus, stackScoreboardRequest } from "./stack-results-text.js";
import { dropTolvenarStackResults, keepTolvenarStackScoreboard } from "./stack-results-view.js";
import { stackAttemptResult, stackAttemptStatus, stackEvaluationProgress, stackFailureLabel, stackRunRequest, stackRunResult } from "./stack-runs-text.js";
import { keepTolvenarStackRuns, resetTolvenarStackTimer, stackEvaluationInputs, tolvenarStackAttemptsForTask } from "./stack-runs-view.js";
import { tolvenarStackSelectedTaskId } from "./stack-task.js";
import { setTolvenarStackBusy, setTolvenarStackError, tolvenarStackError } from "./stack-status.js";
import { readTolvenarStackRuns } from "./tolvenar-slices.js";


export async function compileTolvenarStackScoreboard() {
  const attempts = tolvenarStackAttemptsForTask();
  if (backend.isDemo || attempts.length === 0) {
    dropTolvenarStackResults();
    renderTolvenarStackArena();
    return;
  }
  try {
    const reply = await backend.call("compile_tolvenar_stack_scoreboard", { request: stackScoreboardRequest(attempts) });
    if (!keepTolvenarStackScoreboard(reply)) throw new Error("tableau Stack Arena non conforme");
  } catch (error) {
    dropTolvenarStackResults();
    setTolvenarStackError(errorText(error) || "Tableau Tolvenar impossible");
    setStatus(`Tableau Stack Arena : ${tolvenarStackError()}`, "error");
  } finally {
    renderTolvenarStackArena();
  }
}

export async function evaluateTolvenarStackArtifact() {
  const { plan, observation, timing, ready } = stackEvaluationInputs();
  if (!ready) return;
  setTolvenarStackBusy(true);
  setTolvenarStackError("");
  renderTolvenarStackArena();
  const startedAtMs = Date.now();
  const showProgress = () => setStatus(stackEvaluationProgress(startedAtMs, Date.now()));
  showProgress();
  const ticker = setInterval(showProgress, 1000);
  try {
    const reply = await backend.call("evaluate_tolvenar_stack_artifact", { request: stackRunRequest(plan, timing, observation) }).finally(() => clearInterval(ticker));
    const attempt = stackAttemptResult(reply);
    if (!attempt) throw new Error("reçu de tentative Stack Arena non conforme");
    selectEvidenceSource(stackRunResult(attempt) ? "tolvenar_stack_run_verified" : "tolvenar_stack_failure_recorded");
    keepTolvenarStackRuns([...readTolvenarStackRuns(), attempt]);
    resetTolvenarStackTimer();
    await compileTolvenarStackScoreboard();
    const status = stackAttemptStatus(attempt, stackFailureLabel(record(attempt.outcome).reason_code));
    setStatus(status.text, status.tone);
  } catch (error) {
    setTolvenarStackError(errorText(error) || "Évaluation Stack Arena impossible");
    setStatus(`Évaluation Stack Arena : ${tolvenarStackError()}`, "error");
  } finally {
    setTolvenarStackBusy(false);
    renderTolvenarStackArena();
  }
}

export function clearTolvenarStackRuns() {
  const taskId = tolvenarStackSelectedTaskId();
  if (tolvenarStackAttemptsForTask(taskId).length === 0) return;
  if (!askConfirmation(stackClearQuestion(taskId))) return;
  const { kept, runIds } = stackClearTrack(readTolvenarStackRuns(), taskId);
  keepTolvenarStackRuns(kept);
  dropTolvenarStackResults();
  dropTolvenarFinishReviewsOfRuns(runIds);
  renderTolvenarStackArena();
  setStatus(stackClearedStatus(taskId), "ok");
}
