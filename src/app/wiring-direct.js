// @ts-check
// Direct listeners: one row per control (or group of controls) and event,
// in the order they are attached. An action is a feature function's name
// (called with no argument) or a [name, ...arguments] list, where EVENT stands
// for the page event itself and VALUE for its control's value. What an edit
// makes stale is the owning feature's business: its reset function is named
// here, never written here. Only the workspace shell's own moves are
// handlers.
import { els } from "./shell/elements.js";
import { revealOperationConsole } from "./shell/operation-console.js";
import {
  currentWorkspaceTab,
  revealWorkspaceFeature,
  setWorkspaceSection,
  setWorkspaceTab,
  stepWorkspaceSection,
} from "./shell/navigation.js";
import { workspaceTabKeyTarget } from "./shell/workspace-tables.js";
import { callFeature } from "./feature-functions.js";
import { EVENT, VALUE } from "./shell/controls.js";

const shell = (run) => ({ needs: [], run });

function tabKeys(event) {
  const buttons = els.workspaceTabButtons;
  const target = workspaceTabKeyTarget(event.key, buttons.indexOf(event.currentTarget), buttons.length);
  if (target === null) return;
  event.preventDefault();
  const button = buttons[target];
  setWorkspaceTab(button.getAttribute("data-workspace-tab-target"), { focusContent: true });
  button.focus();
}

function sectionPicker(event) {
  const value = event.currentTarget.value;
  if (!value) return;
  setWorkspaceSection(currentWorkspaceTab(), value, { focusContent: true });
}

// A row: the controls, the event, and a name, a [name, ...arguments] list or
// a handler.
/** @typedef {string | [string, ...unknown[]] | { needs: string[], run: (event: any) => unknown }} BindingAction */
/** @typedef {[string[], string, BindingAction]} BindingRow */
/** @type {BindingRow[]} */
export const DIRECT_BINDINGS = [
  // Workspace shell
  [["essentialProofBtn"], "click", shell(() => revealWorkspaceFeature("readiness"))],
  [["workspaceTabButtons"], "click", shell((event) => setWorkspaceTab(event.currentTarget.getAttribute("data-workspace-tab-target"), { focusContent: true }))],
  [["workspaceTabButtons"], "keydown", shell(tabKeys)],
  [["workspaceSectionSelect"], "change", shell(sectionPicker)],
  [["workspaceSectionPrevBtn"], "click", shell(() => stepWorkspaceSection(-1))],
  [["workspaceSectionNextBtn"], "click", shell(() => stepWorkspaceSection(1))],
  [["operationJumpBtn"], "click", shell(revealOperationConsole)],

  // Machine scan and compatibility

  // Local model runtime
  [["copyWslCommandBtn"], "click", "copyWslCommand"],

  // Evidence ledger

  // Proof bundles and benchmark history

  // Benchmark commons

  // Account, sync, releases and local exports

  // Image generation readiness and benchmark

  // Image model library

  // Capability bridge

  // Local action lane

  // Workstack

  // Capability routing and agent runtimes

  // Tolvenar experiment and hidden suite
  [["compileTolvenarBtn"], "click", "compileTolvenarExperiment"],
  [["copyTolvenarJsonBtn"], "click", "copyTolvenarJson"],
  [["copyTolvenarProtocolBtn"], "click", "copyTolvenarProtocol"],
  [["clearTolvenarBtn"], "click", ["clearTolvenar", false]],
  [["sealTolvenarVaultBtn"], "click", "sealTolvenarVault"],
  [["refreshTolvenarVaultBtn"], "click", ["loadTolvenarVault", false]],
  [["clearTolvenarVaultBtn"], "click", "clearTolvenarVault"],
  [["tolvenarBenchmark", "tolvenarClaimLevel", "tolvenarSeedCount", "tolvenarStacks", "tolvenarCandidateModel"], "change", "resetTolvenarExperiment"],

  // Tolvenar sandbox and probes
  [["prepareTolvenarSandboxBtn"], "click", "prepareTolvenarSandbox"],
  [["refreshTolvenarSandboxBtn"], "click", ["loadTolvenarSandbox", false]],
  [["clearTolvenarSandboxBtn"], "click", "clearTolvenarSandbox"],
  [["probeTolvenarIsolationBtn"], "click", "probeTolvenarIsolation"],
  [["probeTolvenarRuntimeBtn"], "click", "probeTolvenarRuntime"],
  [["copyTolvenarRuntimeCommandBtn"], "click", "copyTolvenarRuntimeCommand"],

  // Tolvenar pilots and evaluation
  [["runTolvenarPilotBtn"], "click", "runTolvenarReferencePilot"],
  [["runTolvenarCandidateBtn"], "click", "runTolvenarOllamaCandidate"],
  [["tolvenarCandidateDuration"], "change", "resetTolvenarCandidate"],
  [["recordTolvenarFinishReviewBtn"], "click", "recordTolvenarFinishReview"],
  [["copyTolvenarFinishReviewBtn"], "click", "copyTolvenarFinishReview"],
  [["tolvenarFinishReviewRun"], "change", "resetTolvenarFinishReviewRun"],
  [
    [
      "tolvenarFinishVisualCoherence",
      "tolvenarFinishInteractionClarity",
      "tolvenarFinishDesktop",
      "tolvenarFinishMobile",
      "tolvenarFinishResponsiveness",
      "tolvenarFinishArtifactAck",
      "tolvenarFinishLimitsAck",
      "tolvenarFinishScoreAck",
    ],
    "change",
    "resetTolvenarFinishReviewError",
  ],

  // Tolvenar stack arena and compass
  [["tolvenarStackTask"], "change", "selectTolvenarStackTask"],
  [["tolvenarStackPreset"], "change", ["applyTolvenarStackPreset", VALUE]],
  [
    ["tolvenarStackLabel", "tolvenarStackTargetRuns", "tolvenarStackMonthlyCost", "tolvenarStackHardwareCost"],
    "change",
    "resetTolvenarStackPlan",
  ],
  [["tolvenarStackStages"], "change", ["editTolvenarStackStage", EVENT]],
  [["compileTolvenarStackBtn"], "click", "compileTolvenarStackPlan"],
  [["exportTolvenarStackBtn"], "click", "exportTolvenarStackStarter"],
  [["copyTolvenarStackBriefBtn"], "click", "copyTolvenarStackBrief"],
  [["startTolvenarStackTimerBtn"], "click", "startTolvenarStackTimer"],
  [["stopTolvenarStackTimerBtn"], "click", "stopTolvenarStackTimer"],
  [["resetTolvenarStackTimerBtn"], "click", "resetTolvenarStackTimer"],
  ...["input", "change"].map((event) => /** @type {BindingRow} */ ([
    [
      "tolvenarStackInterventions",
      "tolvenarStackManualEdits",
      "tolvenarStackPermissionClicks",
      "tolvenarStackQuotaUnit",
      "tolvenarStackQuotaBefore",
      "tolvenarStackQuotaAfter",
      "tolvenarStackApiCost",
      "tolvenarStackEnergyWh",
      "tolvenarStackEnergyRate",
      "tolvenarStackArtifactConsent",
    ],
    event,
    "renderTolvenarStackTimer",
  ])),
  [["evaluateTolvenarStackBtn"], "click", "evaluateTolvenarStackArtifact"],
  [["copyTolvenarStackRunBtn"], "click", "copyTolvenarStackRun"],
  [["copyTolvenarStackScoreboardBtn"], "click", "copyTolvenarStackScoreboard"],
  [["compileTolvenarStackCompassBtn"], "click", "compileTolvenarStackCompass"],
  [["copyTolvenarStackCompassBtn"], "click", "copyTolvenarStackCompass"],
  [["clearTolvenarStackRunsBtn"], "click", "clearTolvenarStackRuns"],
];

// The names an action needs and the function that runs it for an event.
export function resolveAction(action) {
  if (typeof action === "string") return { needs: [action], run: () => callFeature(action) };
  if (Array.isArray(action)) {
    const [name, ...args] = action;
    const resolve = (arg, event) => (arg === EVENT ? event : arg === VALUE ? event.currentTarget.value : arg);
    return { needs: [name], run: (event) => callFeature(name, ...args.map((arg) => resolve(arg, event))) };
  }
  return action;
}
