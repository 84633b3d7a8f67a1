// @ts-check
// The automation hook's canned Tolvenar states: the whole preflight chain
// held as accepted documents over the canned plan and routing, and the same
// chain on a machine whose isolated runtime lacks Chromium. Each runs the
// state it builds on through the hook object it was called on, so a detached
// call fails at once.
import { renderEvidenceLedgerPanel, selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { els } from "../shell/elements.js";
import { pageVars } from "../shell/page-vars.js";
import { syncTolvenarExecutionSummary } from "../shell/status.js";
import { clearWorkstackArena, renderWorkstackArenaPanel, workstackArenaMissingSteps } from "../workstack/arena-view.js";
import { workstackCompiledPlan } from "../workstack/composer-view.js";
import { adoptCannedTolvenarOllamaCandidate, dropTolvenarOllamaCandidate, renderTolvenarCandidatePanel } from "./candidate-view.js";
import { cannedRuntimeWithoutChromium, cannedTolvenarDocuments } from "./canned-documents.js";
import { adoptCannedTolvenarExperiment, renderTolvenarPanel, tolvenarMarkdown } from "./experiment-view.js";
import { adoptCannedTolvenarIsolation, renderTolvenarIsolationPanel } from "./isolation-view.js";
import { adoptCannedTolvenarReferencePilot, renderTolvenarRunnerPanel } from "./runner-view.js";
import { adoptCannedTolvenarRuntime, renderTolvenarRuntimePanel } from "./runtime-view.js";
import { adoptCannedTolvenarSandbox, renderTolvenarSandboxPanel } from "./sandbox-view.js";
import { adoptCannedTolvenarVault, renderTolvenarVaultPanel } from "./vault-view.js";

const held = (name) => pageStore.slice(name).get();
const shownText = (element) => element?.textContent ?? "";

function tickEveryStack() {
  if (els.tolvenarClaimLevel) els.tolvenarClaimLevel.value = "exploratory";
  if (els.tolvenarSeedCount) els.tolvenarSeedCount.value = "3";
  for (const box of els.tolvenarStacks?.querySelectorAll?.('input[name="tolvenarStack"]') ?? []) box.checked = true;
}

function clearTolvenarErrors() {
  pageVars.tolvenarVaultError = "";
  pageVars.tolvenarError = "";
  pageVars.tolvenarSandboxError = "";
  pageVars.tolvenarIsolationError = "";
  pageVars.tolvenarRuntimeError = "";
  pageVars.tolvenarRunnerError = "";
  pageVars.tolvenarCandidateError = "";
}

export function applyTolvenarState() {
  this.applyCapabilityRouterState();
  tickEveryStack();
  const docs = cannedTolvenarDocuments({ plan: workstackCompiledPlan(), routing: held("capabilityRouter") });
  pageStore.batch(() => {
    adoptCannedTolvenarVault(docs.vault);
    adoptCannedTolvenarExperiment(docs.result);
    adoptCannedTolvenarSandbox(docs.sandbox);
    adoptCannedTolvenarIsolation(docs.isolation);
    adoptCannedTolvenarRuntime(docs.runtime);
    adoptCannedTolvenarReferencePilot(docs.pilot);
    adoptCannedTolvenarOllamaCandidate(docs.candidate);
  });
  clearTolvenarErrors();
  selectEvidenceSource("tolvenar_ollama_candidate_verified");
  renderTolvenarVaultPanel();
  renderTolvenarPanel();
  renderTolvenarSandboxPanel();
  renderTolvenarIsolationPanel();
  renderTolvenarRuntimePanel();
  renderTolvenarRunnerPanel();
  renderTolvenarCandidatePanel();
  renderWorkstackArenaPanel();
  renderEvidenceLedgerPanel();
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
  pageVars.tolvenarRuntimeError = "";
  renderTolvenarRuntimePanel();
  renderTolvenarCandidatePanel();
  renderWorkstackArenaPanel();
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
