// Direct listeners: one row per control (or group of controls) and event,
// in the order they are attached. An action is a feature function's name
// (called with no argument), a [name, ...arguments] list, or a handler with
// the names it needs. EVENT stands for the page event itself.
import { els } from "./shell/elements.js";
import { pageVars } from "./shell/page-vars.js";
import { setStatus } from "./shell/status.js";
import { revealOperationConsole } from "./shell/operation-console.js";
import {
  currentWorkspaceTab,
  revealWorkspaceFeature,
  setWorkspaceSection,
  setWorkspaceTab,
  stepWorkspaceSection,
} from "./shell/navigation.js";
import { workspaceTabKeyTarget } from "./shell/workspace-tables.js";
import { callFeature, featureFunction } from "./feature-functions.js";
import { state } from "./bootstrap.js";
import { TOLVENAR_STACK_REPAIR_TASK_ID } from "./constants.js";

export const EVENT = Symbol("event");

const handler = (needs, run) => ({ needs, run });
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

const PRIVATE_WORKLOAD_DEFAULT_LIMIT = 3;

function privateWorkloadLimit() {
  const policy = callFeature("privateWorkloadPolicy");
  const limit = Number(policy?.max_models_per_run);
  return Number.isFinite(limit) && limit > 0 ? limit : PRIVATE_WORKLOAD_DEFAULT_LIMIT;
}

function modelChecklist(event) {
  const box = event.target?.closest?.("[data-private-workload-model]");
  if (!box) return;
  const normalize = featureFunction("normalizeOllamaRef");
  const raw = box.getAttribute("data-private-workload-model") || "";
  const ref = normalize ? normalize(raw) : raw.trim().toLowerCase();
  const maximum = privateWorkloadLimit();
  if (box.checked && pageVars.privateWorkloadSelections.size >= maximum) {
    box.checked = false;
    setStatus(`Maximum ${maximum} modèles par test privé`, "warn");
    return;
  }
  if (box.checked) pageVars.privateWorkloadSelections.add(ref);
  else pageVars.privateWorkloadSelections.delete(ref);
  callFeature("renderPrivateWorkloadPanel");
}

const STAGE_FIELDS = new Set(["role", "provider", "identity", "version"]);

function stageEditor(event) {
  const control = event.target;
  const row = control?.closest?.("[data-stack-stage]");
  if (!row) return;
  const field = control.getAttribute?.("data-stack-stage-field");
  const index = Number(row.getAttribute("data-stack-stage"));
  const draft = pageVars.tolvenarStackStagesDraft;
  if (!Number.isInteger(index) || index < 0 || index >= draft.length || !STAGE_FIELDS.has(field)) return;
  draft[index][field] = control.value;
  callFeature("invalidateTolvenarStackPlan");
  callFeature("renderTolvenarStackArena");
}

function imagePortEdit() {
  if (callFeature("imageBenchmarkRunIsActive")) return;
  state.imageBenchmarkPlan = null;
  state.imageBenchmarkError = "";
  callFeature("renderImageBenchmark");
}

function boardInputs() {
  pageVars.boardObserverError = "";
  callFeature("renderBoardObserverPanel");
}

function boardKeyEnter(event) {
  if (event.key !== "Enter" || !els.observeBoardBtn || els.observeBoardBtn.disabled) return;
  event.preventDefault();
  callFeature("observePlankaBoard");
}

function workCardInputs() {
  state.workstackComposer = null;
  callFeature("clearCapabilityRouter", true);
  pageVars.workstackComposerError = "";
  callFeature("renderWorkstackComposerPanel");
}

function routerObjective() {
  state.capabilityRouter = null;
  pageVars.capabilityRouterError = "";
  callFeature("clearTolvenar", true);
  callFeature("renderCapabilityRouterPanel");
  callFeature("renderEvidenceLedgerPanel");
}

function experimentReset() {
  state.tolvenar = null;
  state.tolvenarReferencePilot = null;
  state.tolvenarOllamaCandidate = null;
  callFeature("clearWorkstackArena", true);
  pageVars.tolvenarError = "";
  pageVars.tolvenarRunnerError = "";
  pageVars.tolvenarCandidateError = "";
  for (const name of [
    "renderTolvenarPanel",
    "renderTolvenarSandboxPanel",
    "renderTolvenarIsolationPanel",
    "renderTolvenarRuntimePanel",
    "renderTolvenarRunnerPanel",
    "renderTolvenarCandidatePanel",
    "renderEvidenceLedgerPanel",
  ]) {
    callFeature(name);
  }
}

function candidateDuration() {
  state.tolvenarOllamaCandidate = null;
  pageVars.tolvenarCandidateError = "";
  callFeature("renderTolvenarCandidatePanel");
  callFeature("renderEvidenceLedgerPanel");
}

function stackTask() {
  callFeature("invalidateTolvenarStackPlan");
  state.tolvenarStackScoreboard = null;
  state.tolvenarStackCompass = null;
  pageVars.tolvenarStackCompassError = "";
  pageVars.tolvenarFinishReviewError = "";
  callFeature("resetTolvenarFinishReviewForm");
  callFeature("renderTolvenarStackArena");
  const repair = callFeature("tolvenarStackSelectedTaskId") === TOLVENAR_STACK_REPAIR_TASK_ID;
  setStatus(
    repair
      ? "Piste maintenance sélectionnée : quatre régressions, même juge final, tableau séparé"
      : "Piste construction sélectionnée : départ du squelette public",
    "ok",
  );
}

function finishReviewRun() {
  pageVars.tolvenarFinishReviewError = "";
  callFeature("resetTolvenarFinishReviewForm");
  callFeature("renderTolvenarFinishReviewPanel");
  callFeature("renderEvidenceLedgerPanel");
}

function finishReviewFields() {
  pageVars.tolvenarFinishReviewError = "";
  callFeature("renderTolvenarFinishReviewPanel");
  callFeature("renderEvidenceLedgerPanel");
}

function reviewDecision() {
  state.workstackHumanReview = null;
  pageVars.workstackReviewError = "";
  callFeature("syncWorkstackReviewReasonControl");
  callFeature("renderWorkstackHumanReviewPanel");
}

const value = (event) => event.currentTarget.value;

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
  [["scanBtn"], "click", "scanMachine"],
  [["checkBtn"], "click", "checkCompatibility"],
  [["memoryBtn"], "click", "generateMemory"],
  [["copyDecisionPackBtn"], "click", "copyDecisionPack"],
  [["copyShoppingListBtn"], "click", "copyShoppingList"],
  [["saveDecisionPackBtn"], "click", "saveDecisionPackLocal"],
  [["refreshCatalogBtn"], "click", "refreshCatalogFromServer"],
  [["copyCatalogReportBtn"], "click", "copyCatalogReport"],
  [["copyUpgradeImpactBtn"], "click", "copyUpgradeImpact"],
  [["simulateDigitalTwinBtn"], "click", "simulateUpgradeDigitalTwin"],
  [["saveDigitalTwinBtn"], "click", "saveUpgradeDigitalTwinScenario"],
  [["restoreDigitalTwinBtn"], "click", "restorePreviousUpgradeDigitalTwinScenario"],
  [["copyDigitalTwinJsonBtn"], "click", "copyUpgradeDigitalTwinJson"],
  [["copyDigitalTwinMarkdownBtn"], "click", "copyUpgradeDigitalTwinMarkdown"],
  [["downloadDigitalTwinJsonBtn"], "click", "downloadUpgradeDigitalTwinJson"],
  [["downloadDigitalTwinMarkdownBtn"], "click", "downloadUpgradeDigitalTwinMarkdown"],
  [["continueFieldTestBtn"], "click", "continueFieldTest"],
  [["copyFieldTestBtn"], "click", "copyFieldTestMarkdown"],
  [["copyFieldTestJsonBtn"], "click", "copyFieldTestJson"],
  [["downloadFieldTestJsonBtn"], "click", "downloadFieldTestJson"],
  [["fieldTestProfileSelect"], "change", handler(["setFieldTestProfile"], (event) => callFeature("setFieldTestProfile", value(event)))],

  // Local model runtime
  [["prepareBtn", "essentialAnalyzeBtn", "essentialTestBtn", "stickyActionBtn", "quickActionBtn"], "click", ["handlePrimaryAction", EVENT]],
  [["preparePanelBtn"], "click", "prepareLocalAiFlow"],
  [["oldPortablePresetBtn"], "click", "applyOldPortablePreset"],
  [["benchmarkBtn"], "click", "runBenchmark"],
  [["runModelAutopilotBtn"], "click", "runModelAutopilot"],
  [["applyModelAutopilotBtn"], "click", "applyModelAutopilotRecommendation"],
  [["rollbackModelAutopilotBtn"], "click", "rollbackModelAutopilotProfile"],
  [["benchmarkModelInput"], "input", "renderBenchmarkPreflight"],
  [["benchmarkModelInput"], "input", "renderModelAutopilot"],
  [["benchmarkModelInput"], "input", "renderFlightRecorder"],
  [["saveFlightReferenceBtn"], "click", "saveFlightRecorderReference"],
  [["compareFlightReferenceBtn"], "click", "compareCurrentFlightRecorder"],
  [["restoreFlightReferenceBtn"], "click", "restorePreviousFlightRecorderReference"],
  [["copyFlightRecorderJsonBtn"], "click", "copyFlightRecorderJson"],
  [["copyFlightRecorderMarkdownBtn"], "click", "copyFlightRecorderMarkdown"],
  [["chatSendBtn"], "click", "runLocalChat"],
  [["chatCopyBtn"], "click", "copyLocalChatAnswer"],
  [["chatMemoryBtn"], "click", "saveLocalChatToMemory"],
  [["copyChatHistoryBtn"], "click", "copyChatHistory"],
  [["clearChatHistoryBtn"], "click", "clearChatHistory"],
  [["copyBenchmarkHistoryBtn"], "click", "copyBenchmarkHistory"],
  [["clearBenchmarkHistoryBtn"], "click", "clearBenchmarkHistory"],
  [["nivaluneFromBenchmarkBtn"], "click", ["fillNivaluneFrom", "benchmark"]],
  [["nivaluneFromChatBtn"], "click", ["fillNivaluneFrom", "chat"]],
  [["nivaluneOptimizeBtn"], "click", "optimizeNivalune"],
  [["nivaluneUseBenchmarkBtn"], "click", ["useNivalune", "benchmark"]],
  [["nivaluneUseChatBtn"], "click", ["useNivalune", "chat"]],
  [["nivaluneSaveMemoryBtn"], "click", "saveNivaluneToMemory"],
  [["copyPromptLibraryBtn"], "click", "copyPromptLibrary"],
  [["clearPromptLibraryBtn"], "click", "clearPromptLibrary"],
  [["runArenaBtn"], "click", "runAutomaticArena"],
  [["copyArenaBtn"], "click", "copyArenaReport"],
  [["clearArenaRunBtn"], "click", "clearArenaRun"],
  [["runPrivateWorkloadBtn"], "click", "runPrivateWorkloadPack"],
  [["copyPrivateWorkloadBtn"], "click", "copyPrivateWorkloadProof"],
  [["clearPrivateWorkloadBtn"], "click", "clearPrivateWorkloadRuns"],
  [["privateWorkloadPackSelect"], "change", "renderPrivateWorkloadPanel"],
  [["privateWorkloadCustomPrompt", "privateWorkloadRequiredTerms"], "input", "renderPrivateWorkloadPanel"],
  [["privateWorkloadModelList"], "change", handler(["renderPrivateWorkloadPanel"], modelChecklist)],
  [["cancelOperationBtn", "cancelOperationPanelBtn"], "click", "cancelActiveInstall"],
  [["installWslBtn"], "click", "installWslRuntime"],
  [["copyWslCommandBtn"], "click", "copyWslCommand"],

  // Evidence ledger
  [["appendEvidenceBtn"], "click", "appendSelectedEvidence"],
  [["refreshEvidenceLedgerBtn"], "click", ["loadEvidenceLedger", false]],
  [["copyEvidenceLedgerBtn"], "click", "copyEvidenceLedger"],
  [["downloadEvidenceLedgerBtn"], "click", "downloadEvidenceLedger"],
  [["clearEvidenceLedgerBtn"], "click", "clearEvidenceLedger"],
  [["evidenceLedgerSource"], "change", "renderEvidenceLedgerPanel"],

  // Proof bundles and benchmark history
  [["useCurrentMachineCardBtn"], "click", "useCurrentProofCardForPrivateComparison"],
  [["importMachineCardABtn"], "click", ["openPrivateMachineImport", "a"]],
  [["importMachineCardBBtn"], "click", ["openPrivateMachineImport", "b"]],
  [["privateMachineCardAInput"], "change", ["handlePrivateMachineCardInput", "a", EVENT]],
  [["privateMachineCardBInput"], "change", ["handlePrivateMachineCardInput", "b", EVENT]],
  [["privateMachineOwnerConsent"], "change", "handlePrivateMachineOwnerConsent"],
  [["comparePrivateMachinesBtn"], "click", "requestPrivateMachineComparison"],
  [["copyPrivateMachineComparisonBtn"], "click", "requestCopyPrivateMachineComparison"],
  [["resetPrivateMachineComparisonBtn"], "click", "resetPrivateMachineComparison"],
  [["copyVelmoraBenchmarkHistoryBtn"], "click", "copyVelmoraBenchmarkHistory"],
  [["clearVelmoraBenchmarkHistoryBtn"], "click", "clearVelmoraBenchmarkHistory"],
  [["pdfDigitalTwinBtn", "pdfReportBtn", "pdfReadinessBtn"], "click", "printPremiumReport"],
  [["copyReadinessSummaryBtn"], "click", "copyReadinessSummary"],
  [["copyReadinessBtn"], "click", "copyReadinessReport"],
  [["copyProofCardBtn"], "click", "copyProofCard"],
  [["downloadProofCardBtn"], "click", "downloadProofCard"],
  [["saveReadinessMemoryBtn"], "click", "saveReadinessToMemory"],
  [["saveReadinessAccountBtn"], "click", "saveReadinessToAccount"],
  [["shareReadinessBtn"], "click", "shareReadinessReport"],
  [["copyDrelmontBridgeJsonBtn"], "click", "copyDrelmontBridgeJson"],
  [["downloadDrelmontBridgeJsonBtn"], "click", "downloadDrelmontBridgeJson"],
  [["copyDrelmontBridgeMdBtn"], "click", "copyDrelmontBridgeMarkdown"],
  [["generateCapabilityPassportBtn"], "click", "generateCapabilityPassport"],
  [["copyCapabilityPassportBtn"], "click", "copyCapabilityPassport"],
  [["downloadCapabilityPassportBtn"], "click", "downloadCapabilityPassport"],
  [["exportVelmoraProofBtn"], "click", "exportVelmoraProofBundle"],
  [["verifyVelmoraProofBtn"], "click", handler(["verifyVelmoraProofFile"], () => els.verifyVelmoraProofInput?.click())],
  [["verifyVelmoraProofInput"], "change", ["verifyVelmoraProofFile", EVENT]],

  // Benchmark commons
  [["prepareBenchmarkCommonsBtn"], "click", "prepareBenchmarkCommons"],
  [["prepareBenchmarkCommonsTestBtn"], "click", "prepareBenchmarkCommonsStandardTest"],
  [["approveBenchmarkCommonsBtn"], "click", "approveBenchmarkCommons"],
  [["exportBenchmarkCommonsBtn"], "click", "exportBenchmarkCommons"],
  [["submitBenchmarkCommonsBtn"], "click", "submitBenchmarkCommonsNetwork"],
  [["revokeBenchmarkCommonsRemoteBtn"], "click", "revokeBenchmarkCommonsRemote"],
  [["revokeBenchmarkCommonsBtn"], "click", "revokeBenchmarkCommons"],
  [["rotateBenchmarkCommonsBtn"], "click", "rotateBenchmarkCommonsPseudonym"],
  [["benchmarkCommonsConsent", "benchmarkCommonsNetworkConsent", "benchmarkCommonsDestination"], "change", "renderBenchmarkCommonsPanel"],

  // Account, sync, releases and local exports
  [["saveBtn"], "click", "saveLocalSnapshot"],
  [["topAccountBtn"], "click", "handleTopAccountClick"],
  [["pairBtn"], "click", "startPairing"],
  [["openPairBtn"], "click", "openPairingPage"],
  [["claimBtn"], "click", "claimPairing"],
  [["syncBtn"], "click", "syncDesktop"],
  [["shareReportBtn"], "click", "createShareReport"],
  [["revokeShareReportBtn"], "click", "revokeShareReport"],
  [["refreshUpdatesBtn"], "click", "refreshDesktopUpdates"],
  [["disconnectBtn"], "click", "disconnectDesktop"],
  [["syncBenchmarkBtn"], "click", "syncBenchmark"],
  [["syncBenchmarkCommonsBtn"], "click", "syncBenchmarkForCommons"],
  [["feedbackBtn"], "click", "sendFeedback"],
  [["releaseRefreshBtn"], "click", "loadReleaseMetadata"],
  [["selfTestBtn"], "click", "runBetaSelfTest"],
  [["copyBetaReportBtn"], "click", "copyBetaReport"],
  [["topCopyWindowsRecipeBtn", "copyWindowsRecipeBtn"], "click", "copyWindowsRecipeEvidence"],
  [["topDownloadWindowsRecipeBtn", "downloadWindowsRecipeBtn"], "click", "downloadWindowsRecipeEvidence"],
  [["copyHistoryBtn"], "click", "copyLocalHistory"],
  [["refreshHistoryBtn"], "click", "loadHistory"],
  [["clearHistoryBtn"], "click", "clearLocalHistory"],
  [["copyBtn"], "click", "copyMarkdown"],
  [["downloadBtn"], "click", "downloadMarkdown"],
  [["vaultBtn"], "click", "exportVault"],
  [["openVaultBtn"], "click", "openVault"],

  // Image generation readiness and benchmark
  [["assessImageReadinessBtn"], "click", "assessImageReadiness"],
  [["launchComfyInstallerBtn"], "click", "launchImageInstallHandoff"],
  [["probeImageRuntimeBtn"], "click", "probeImageRuntime"],
  [["prepareImageBenchmarkBtn"], "click", "prepareImageBenchmark"],
  [["runImageBenchmarkBtn"], "click", "runImageBenchmark"],
  [["cancelImageBenchmarkBtn"], "click", "cancelPendingImageBenchmark"],
  [["imageCheckpointSelect"], "change", "renderImageBenchmark"],
  [["imageRuntimePort"], "input", handler(["renderImageBenchmark"], imagePortEdit)],

  // Image model library
  [["inspectImageModelLibraryBtn"], "click", "inspectImageModelLibrary"],
  [["cancelImageModelDownloadBtn"], "click", "cancelImageModelDownload"],

  // Capability bridge
  [["startLocalCapabilityBridgeBtn"], "click", "startLocalCapabilityBridge"],
  [["copyLocalCapabilityClientConfigBtn"], "click", "copyLocalCapabilityBridgeClientConfig"],
  [["copyLocalCapabilityTokenBtn"], "click", "copyLocalCapabilityBridgeToken"],
  [["copyLocalCapabilityBridgeBtn"], "click", "copyLocalCapabilityBridgeConnection"],
  [["refreshLocalCapabilityBridgeBtn"], "click", ["refreshLocalCapabilityBridgeStatus", false]],
  [["stopLocalCapabilityBridgeBtn"], "click", ["stopLocalCapabilityBridge", false]],

  // Local action lane
  [["startLocalActionLaneBtn"], "click", "startLocalActionLane"],
  [["copyLocalActionConfigBtn"], "click", "copyLocalActionConfig"],
  [["copyLocalActionTokenBtn"], "click", "copyLocalActionToken"],
  [["refreshLocalActionLaneBtn"], "click", ["refreshLocalActionLaneStatus", false]],
  [["stopLocalActionLaneBtn"], "click", ["stopLocalActionLane", false]],

  // Workstack
  [["observeBoardBtn"], "click", "observePlankaBoard"],
  [["copyBoardSnapshotBtn"], "click", "copyBoardObserverSnapshot"],
  [["clearBoardObserverBtn"], "click", "clearBoardObserver"],
  [["boardObserverUrl", "boardObserverBoardId", "boardObserverApiKey"], "input", handler(["renderBoardObserverPanel"], boardInputs)],
  [["boardObserverApiKey"], "keydown", handler(["observePlankaBoard"], boardKeyEnter)],
  [["compileWorkstackBtn"], "click", "compileSelectedWorkstack"],
  [["copyWorkstackJsonBtn"], "click", "copyWorkstackJson"],
  [["copyWorkstackMarkdownBtn"], "click", "copyWorkstackSummary"],
  [["clearWorkstackBtn"], "click", ["clearWorkstackComposer", false]],
  [["runWorkstackArenaBtn"], "click", "runWorkstackArenaCodexPilot"],
  [["copyWorkstackArenaBtn"], "click", "copyWorkstackArenaReceipt"],
  [["clearWorkstackArenaBtn"], "click", ["clearWorkstackArena", false]],
  [["recordWorkstackReviewBtn"], "click", "recordWorkstackHumanReview"],
  [["copyWorkstackReviewBtn"], "click", "copyWorkstackHumanReview"],
  [["clearWorkstackReviewBtn"], "click", ["clearWorkstackHumanReview", false]],
  [["workstackReviewDecision"], "change", handler(["renderWorkstackHumanReviewPanel"], reviewDecision)],
  [["workstackReviewReceiptAck", "workstackReviewLimitsAck"], "change", "renderWorkstackHumanReviewPanel"],
  [["workstackArenaQuotaConsent", "workstackArenaExecutionConsent"], "change", "renderWorkstackArenaPanel"],
  [["workstackArenaCandidate", "workstackArenaDuration"], "change", ["clearWorkstackArena", true]],

  // Capability routing and agent runtimes
  [["inspectAgentRuntimeBtn"], "click", "inspectAgentRuntime"],
  [["copyAgentRuntimeDoctorBtn"], "click", "copyAgentRuntimeDoctor"],
  [["workstackPriority", "workstackLocalContext"], "input", handler(["renderWorkstackComposerPanel"], workCardInputs)],
  [["routeCapabilitiesBtn"], "click", "routeWorkstackCapabilities"],
  [["copyCapabilityRouterJsonBtn"], "click", "copyCapabilityRouterJson"],
  [["copyCapabilityRouterMarkdownBtn"], "click", "copyCapabilityRouterSummary"],
  [["clearCapabilityRouterBtn"], "click", ["clearCapabilityRouter", false]],
  [["capabilityRouterObjective"], "change", handler(["renderCapabilityRouterPanel"], routerObjective)],

  // Tolvenar experiment and hidden suite
  [["compileTolvenarBtn"], "click", "compileTolvenarExperiment"],
  [["copyTolvenarJsonBtn"], "click", "copyTolvenarJson"],
  [["copyTolvenarProtocolBtn"], "click", "copyTolvenarProtocol"],
  [["clearTolvenarBtn"], "click", ["clearTolvenar", false]],
  [["sealTolvenarVaultBtn"], "click", "sealTolvenarVault"],
  [["refreshTolvenarVaultBtn"], "click", ["loadTolvenarVault", false]],
  [["clearTolvenarVaultBtn"], "click", "clearTolvenarVault"],
  [["tolvenarBenchmark", "tolvenarClaimLevel", "tolvenarSeedCount", "tolvenarStacks", "tolvenarCandidateModel"], "change", handler(["renderTolvenarPanel"], experimentReset)],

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
  [["tolvenarCandidateDuration"], "change", handler(["renderTolvenarCandidatePanel"], candidateDuration)],
  [["recordTolvenarFinishReviewBtn"], "click", "recordTolvenarFinishReview"],
  [["copyTolvenarFinishReviewBtn"], "click", "copyTolvenarFinishReview"],
  [["tolvenarFinishReviewRun"], "change", handler(["renderTolvenarFinishReviewPanel"], finishReviewRun)],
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
    handler(["renderTolvenarFinishReviewPanel"], finishReviewFields),
  ],

  // Tolvenar stack arena and compass
  [["tolvenarStackTask"], "change", handler(["renderTolvenarStackArena"], stackTask)],
  [["tolvenarStackPreset"], "change", handler(["applyTolvenarStackPreset"], (event) => callFeature("applyTolvenarStackPreset", value(event)))],
  [
    ["tolvenarStackLabel", "tolvenarStackTargetRuns", "tolvenarStackMonthlyCost", "tolvenarStackHardwareCost"],
    "change",
    handler(["renderTolvenarStackArena"], () => {
      callFeature("invalidateTolvenarStackPlan");
      callFeature("renderTolvenarStackArena");
    }),
  ],
  [["tolvenarStackStages"], "change", handler(["renderTolvenarStackArena"], stageEditor)],
  [["compileTolvenarStackBtn"], "click", "compileTolvenarStackPlan"],
  [["exportTolvenarStackBtn"], "click", "exportTolvenarStackStarter"],
  [["copyTolvenarStackBriefBtn"], "click", "copyTolvenarStackBrief"],
  [["startTolvenarStackTimerBtn"], "click", "startTolvenarStackTimer"],
  [["stopTolvenarStackTimerBtn"], "click", "stopTolvenarStackTimer"],
  [["resetTolvenarStackTimerBtn"], "click", "resetTolvenarStackTimer"],
  ...["input", "change"].map((event) => [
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
  ]),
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
    return { needs: [name], run: (event) => callFeature(name, ...args.map((arg) => (arg === EVENT ? event : arg))) };
  }
  return action;
}
