// @ts-check
// The automation hook's canned Tolvenar states: the whole preflight chain
// held as accepted documents over the canned plan and routing, and the same
// chain on a machine whose isolated runtime lacks Chromium. Each runs the
// state it builds on through the hook object it was called on, so a detached
// call fails at once.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { els } from "../shell/elements.js";
import { syncTolvenarExecutionSummary } from "../shell/status.js";
import { clearWorkstackArena, workstackArenaMissingSteps } from "../workstack/arena-view.js";
import { workstackCompiledPlan } from "../workstack/composer-view.js";
import { adoptCannedTolvenarOllamaCandidate, dropTolvenarOllamaCandidate } from "../tolvenar/candidate-view.js";
import { cannedRuntimeWithoutChromium, cannedTolvenarDocuments } from "./tolvenar-canned-documents.js";
import { adoptCannedTolvenarExperiment, tolvenarMarkdown } from "../tolvenar/experiment-view.js";
import { adoptCannedTolvenarIsolation } from "../tolvenar/isolation-view.js";
import { adoptCannedTolvenarReferencePilot } from "../tolvenar/runner-view.js";
import { adoptCannedTolvenarRuntime } from "../tolvenar/runtime-view.js";
import { adoptCannedTolvenarSandbox } from "../tolvenar/sandbox-view.js";
import { adoptCannedTolvenarVault } from "../tolvenar/vault-view.js";

const held = (name) => pageStore.slice(name).get();
const shownText = (element) => element?.textContent ?? "";

function tickEveryStack() {
  if (els.tolvenarClaimLevel) els.tolvenarClaimLevel.value = "exploratory";
  if (els.tolvenarSeedCount) els.tolvenarSeedCount.value = "3";
  for (const box of els.tolvenarStacks?.querySelectorAll?.('input[name="tolvenarStack"]') ?? []) box.checked = true;
}

export function applyTolvenarState() {
  this.applyCapabilityRouterState();
  tickEveryStack();
  const docs = cannedTolvenarDocuments({ plan: workstackCompiledPlan(), routing: held("capabilityRouter") });
  selectEvidenceSource("tolvenar_ollama_candidate_verified");
  pageStore.batch(() => {
    adoptCannedTolvenarVault(docs.vault);
    adoptCannedTolvenarExperiment(docs.result);
    adoptCannedTolvenarSandbox(docs.sandbox);
    adoptCannedTolvenarIsolation(docs.isolation);
    adoptCannedTolvenarRuntime(docs.runtime);
    adoptCannedTolvenarReferencePilot(docs.pilot);
    adoptCannedTolvenarOllamaCandidate(docs.candidate);
  });
  return {
    result: held("tolvenarExperiment"),
    vault: held("tolvenarHiddenSuite"),
    sandbox: held("tolvenarWorkerSandbox"),
    isolation: held("tolvenarIsolation"),
    runtime: held("tolvenarRuntime"),
    pilot: held("tolvenarReferencePilot"),
    candidate: held("tolvenarOllamaCandidate"),
    panel: shownText(els.tolvenarBox),
    markdown: tolvenarMarkdown(),
  };
}

export function applyTolvenarRuntimeMissingState() {
  this.applyTolvenarState();
  adoptCannedTolvenarRuntime(cannedRuntimeWithoutChromium(held("tolvenarRuntime")));
  dropTolvenarOllamaCandidate();
  clearWorkstackArena(true);
  // The summary reads the step badges, so it follows their redraw.
  syncTolvenarExecutionSummary();
  const copy = els.copyTolvenarRuntimeCommandBtn;
  return {
    result: held("tolvenarRuntime"),
    state: shownText(els.tolvenarRuntimeState),
    panel: shownText(els.tolvenarRuntimeBox),
    copyVisible: Boolean(copy) && !copy.hidden,
    copyText: shownText(copy),
    candidateDisabled: els.runTolvenarCandidateBtn ? els.runTolvenarCandidateBtn.disabled : true,
    arenaMissing: workstackArenaMissingSteps(),
    executionSummary: shownText(els.tolvenarExecutionSummary),
    executionTone: els.tolvenarExecutionSummary?.getAttribute("data-status-tone") ?? "",
  };
}
