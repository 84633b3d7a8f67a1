// @ts-check
// The "Candidat Ollama local" panel: the routed model to run, the budget,
// one candidate run at a time, and its result kept in the store (slice
// "tolvenarOllamaCandidate") only while it still meets the acceptance rule
// against the page's current preflight state. Texts from a result or an
// error go in as text, never as markup.
import { tolvenarExperimentDroppedCause } from "./experiment-dropped.js";
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { isStarterModelRef } from "../ollama/model-scan-facts.js";
import { sameOllamaModel } from "../ollama/model-refs.js";
import { recommendedFacts } from "../ollama/recommended.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { askConfirmation } from "../shell/confirm.js";
import { fill, h, options, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  tolvenarIsolationResult,
  tolvenarReferencePilotResult,
  tolvenarRuntimeResult,
  tolvenarSandboxMatchesExperiment,
  tolvenarSandboxReceipt,
  tolvenarVaultReceipt,
} from "./admitted.js";
import {
  CANDIDATE_DURATIONS,
  acceptCandidateResult,
  candidateConfirmation,
  candidatePanelCase,
  candidateReadiness,
  candidateRefusal,
  candidateRequest,
  chooseCandidateModel,
  experimentOllamaCandidate,
  hiddenSuiteReady,
  isTolvenarOllamaCandidateId,
  localModelCandidates,
  tolvenarCandidateModelRef,
} from "./candidate-text.js";
import { handedIn } from "../shell/handed-in.js";

// The accepted routing, read from the router's step above, handed in where
// the page is composed, which also subscribes the panel to it.
const handIns = handedIn("tolvenar/candidate-view", ["readCapabilityRouter"]);
const above = handIns.use;
export const provideCandidateViewNeighbours = handIns.provide;
import { readTolvenarExperiment } from "./tolvenar-slices.js";

// The panel's run flag, last failure and whether a result was dropped by a
// step it rests on: page memory only, never stored.
const panelStatus = { busy: false, error: "", dropped: false };
// Counts the drops: a run whose answer comes back after one was dropped with
// it, and says so instead of judging the answer.
let drops = 0;

/**
 * The panel's own record of them, which tests read and set.
 * @returns {{ busy: boolean, error: string, dropped: boolean }}
 */
export function tolvenarCandidatePanelStatus() {
  return panelStatus;
}

const stored = pageStore.writer("tolvenarOllamaCandidate");

export { isTolvenarOllamaCandidateId, tolvenarCandidateModelRef };

export function tolvenarLocalModelCandidates() {
  return localModelCandidates(above.readCapabilityRouter());
}

export function tolvenarExperimentOllamaCandidate() {
  return experimentOllamaCandidate(readTolvenarExperiment());
}

// Fills the model select from the routing and settles its choice.
export function syncTolvenarCandidateModelControl() {
  const select = els.tolvenarCandidateModel;
  const candidates = tolvenarLocalModelCandidates();
  const chosen = chooseCandidateModel(candidates, select?.value ?? "", {
    recommendedRef: recommendedFacts().ref,
    sameModel: sameOllamaModel,
    isStarter: isStarterModelRef,
  });
  if (select) {
    const entries = candidates.length ? candidates.map((c) => [c.id, c.label]) : [["", "Aucun modèle local routé"]];
    options(select, entries, chosen);
  }
  return chosen;
}

export function tolvenarSelectedCandidateId() {
  const chosen = syncTolvenarCandidateModelControl();
  return tolvenarLocalModelCandidates().some((c) => c.id === chosen) ? chosen : "";
}

// What the other Tolvenar panels hold now, read through their own checks.
function preflight() {
  const isolation = tolvenarIsolationResult() ?? null;
  const runtime = tolvenarRuntimeResult() ?? null;
  const pilot = tolvenarReferencePilotResult() ?? null;
  return {
    compileResult: readTolvenarExperiment(),
    sandboxReceipt: tolvenarSandboxReceipt() ?? null,
    pilot,
    isolation,
    isolationReady: isolation?.readiness?.isolation_backend_ready === true,
    runtimeReady: runtime?.readiness?.runtime_ready === true,
    workspacesReady: tolvenarSandboxMatchesExperiment() === true,
    suiteReady: hiddenSuiteReady(tolvenarVaultReceipt(), readTolvenarExperiment()),
  };
}

// The stored result when it meets the candidate acceptance rule now.
export function tolvenarOllamaCandidateResult(result = stored.get()) {
  return acceptCandidateResult(result, preflight()) ? result : null;
}

function selectedDuration() {
  const value = Number(els.tolvenarCandidateDuration?.value || 300);
  return CANDIDATE_DURATIONS.includes(value) ? value : 0;
}

// Whether the experiment's "Modèle Ollama local" box is ticked now: then the
// missing worker only waits for the experiment to be prepared again.
function ollamaStackTicked() {
  return els.tolvenarStacks?.querySelector?.('input[name="tolvenarStack"][value="ollama-local"]')?.checked === true;
}

function runConditions(context, selectedId) {
  const worker = experimentOllamaCandidate(context.compileResult);
  return {
    model: Boolean(selectedId),
    worker: Boolean(worker),
    workerTicked: ollamaStackTicked(),
    droppedCause: tolvenarExperimentDroppedCause(),
    sameWorker: Boolean(worker) && worker.candidate_id === selectedId,
    pilot: Boolean(context.pilot),
    suite: context.suiteReady,
    runtime: context.runtimeReady,
    isolation: context.isolationReady && context.workspacesReady,
  };
}

function resultBox(box, lines) {
  box.className = "tolvenar-box";
  fill(box, h("strong", {}, lines.title), h("span", {}, lines.timing), h("small", {}, lines.visible), h("small", {}, lines.hidden));
}

export function renderTolvenarCandidatePanel() {
  const selectedId = tolvenarSelectedCandidateId();
  const context = preflight();
  const readiness = candidateReadiness(runConditions(context, selectedId));
  const busy = panelStatus.busy;
  const native = !backend.isDemo;
  setDisabled(els.runTolvenarCandidateBtn, busy || !native || !readiness.ready);
  setDisabled(els.tolvenarCandidateModel, busy || tolvenarLocalModelCandidates().length === 0);
  setDisabled(els.tolvenarCandidateDuration, busy);

  const current = stored.get();
  const view = candidatePanelCase({
    native,
    testMode: current?.test_mode === true,
    busy,
    error: panelStatus.error,
    accepted: acceptCandidateResult(current, context) ? current : null,
    readiness,
    dropped: panelStatus.dropped,
  });
  setText(els.tolvenarCandidateState, view.word);
  const box = els.tolvenarCandidateBox;
  if (!box) return;
  if (view.lines) return resultBox(box, view.lines);
  box.className = "tolvenar-box empty";
  if (view.error !== undefined)
    fill(box, h("strong", {}, "Exécution candidate non prouvée"), " ", view.error, view.code ? h("small", {}, ` code ${view.code}`) : "");
  else if (view.dropped) fill(box, h("strong", {}, "Résultat du candidat écarté"), " ", view.dropped, " ", h("span", {}, view.text));
  else fill(box, view.text);
}

// Drops the kept result, or the one a running run will bring, and the
// panel's error (what they were proved on went); the panel redraws from the
// slice and says that a result went.
export function dropTolvenarOllamaCandidate() {
  if (stored.get() !== null || panelStatus.busy) panelStatus.dropped = true;
  drops += 1;
  panelStatus.error = "";
  stored.set(null);
}

// Holds a candidate result the automation hook made up, as an accepted run would.
export function adoptCannedTolvenarOllamaCandidate(result) {
  panelStatus.error = "";
  panelStatus.dropped = false;
  stored.set(result);
}

export async function runTolvenarOllamaCandidate() {
  if (backend.isDemo || panelStatus.busy) return;
  const duration = selectedDuration();
  const context = preflight();
  const worker = experimentOllamaCandidate(context.compileResult);
  const selectedId = tolvenarSelectedCandidateId();
  if (!duration || !context.compileResult || !worker || worker.candidate_id !== selectedId) return;
  if (!context.pilot || !context.workspacesReady || !context.isolationReady || !context.runtimeReady || !context.suiteReady) return;
  const model = tolvenarCandidateModelRef(worker.candidate_id);
  if (!askConfirmation(candidateConfirmation(model, duration))) return;

  panelStatus.busy = true;
  panelStatus.error = "";
  panelStatus.dropped = false;
  stored.set(null);
  const dropsAtStart = drops;
  renderTolvenarCandidatePanel();
  setStatus(`Tolvenar interroge ${model} via Ollama local...`);
  try {
    const request = candidateRequest({ compileResult: context.compileResult, pilot: context.pilot, isolation: context.isolation, duration });
    const answer = await backend.call("run_tolvenar_ollama_candidate", { request });
    if (drops !== dropsAtStart) {
      setStatus("Candidat Tolvenar : résultat écarté, une étape dont il dépend a changé pendant le run", "warn");
      return;
    }
    // The answer is judged against what the run was started from; the
    // drawing then judges the kept result against the page as it is.
    if (!acceptCandidateResult(answer, context)) throw new Error("preuve native du candidat Ollama non conforme");
    selectEvidenceSource("tolvenar_ollama_candidate_verified");
    stored.set(answer);
    setStatus(`Gameplay visible et holdout de ${model} vérifiés sans réseau`, "ok");
  } catch (error) {
    panelStatus.error = errorText(error) || "Candidat Ollama impossible";
    setStatus(`Candidat Tolvenar : ${candidateRefusal(panelStatus.error).sentence}`, "error");
  } finally {
    panelStatus.busy = false;
    renderTolvenarCandidatePanel();
  }
}

// The earlier steps decide whether the run is possible and the kept result
// still stands; the routing, which changes the models the select offers, is
// subscribed where the page is composed.
for (const name of [
  "tolvenarOllamaCandidate",
  "tolvenarExperiment",
  "tolvenarHiddenSuite",
  "tolvenarWorkerSandbox",
  "tolvenarIsolation",
  "tolvenarRuntime",
  "tolvenarReferencePilot",
]) {
  pageStore.slice(name).subscribe(renderTolvenarCandidatePanel);
}
