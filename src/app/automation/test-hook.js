// @ts-check
// The automation hook `__KELVANOR_TEST__`: one object that hands out page
// functions by reference so automation scripts drive and read the live page.
// Its members are exactly the names listed below, each the feature table's
// own function object: a listed name that no feature registers is a fault
// (the hook's tests fail on it), never a member silently left out.
import { featureFunction } from "../feature-functions.js";
import { setViewMode, setWorkspaceSection, setWorkspaceTab } from "../shell/navigation.js";
import { demoBenchmark, demoCompatibility, demoScan } from "./demo-fixtures.js";

export const HOOK_NAME = "__KELVANOR_TEST__";

// The demo fixtures and the navigation, handed out straight from the shell.
const SHELL_MEMBERS = { demoScan, demoCompatibility, demoBenchmark, setWorkspaceTab, setWorkspaceSection, setViewMode };

// Page functions handed out by reference, grouped by owning area.
const HAND_OUTS = [
  // machine
  "compatibilityUpgradesForCurrentDecision", "benchmarkMatchesCurrentMachine", "proofBenchmarkFingerprint",
  "journeyProofBenchmark", "essentialJourneyState", "renderEssentialJourney", "doctorRuntimeEvidence",
  "gpuProbeIsUnknown", "gpuDisplayLabel", "memoryChannelLabel", "hardwareDoctorAnalysis", "hardwareDoctorSnapshot",
  "machineReplaySnapshot", "runtimeDriverIntelligence", "runtimeDriverAccelerationExpected", "primaryActionState",
  "defaultOllamaRuntime", "ollamaRuntimePayload", "ollamaRuntimeCommandLabel", "installedOllamaRuntimeFor",
  "buildUpgradeDigitalTwin", "digitalTwinSummary", "digitalTwinExportDocument", "digitalTwinMarkdown",
  "simulateUpgradeDigitalTwin", "saveUpgradeDigitalTwinScenario", "restorePreviousUpgradeDigitalTwinScenario",
  "wslRuntimeInfo", "setFieldTestProfile",
  // models
  "evaluateArenaObjective", "evaluateRecommendationProof", "recommendationEnginePrompt", "recommendationDecision",
  "recommendationEngineCandidates", "demoRecommendationOutput", "arenaObjectiveProfileScore",
  "prepareBenchmarkForConsent", "localChatOutput", "localChatIsIncomplete", "renderLocalChat", "nivaluneOptimize",
  "renderNivalune", "modelInstallSizeBudget", "evaluateInstallSafetyPreflight", "installSafetyPreflightSummary",
  "modelAutopilotCandidates", "scoreModelAutopilotResults", "modelAutopilotSnapshot", "privateWorkloadPolicy",
  "privateWorkloadPacks", "privateWorkloadPack", "privateWorkloadInstalledModels", "evaluatePrivateWorkloadPack",
  "privateWorkloadPackSummary", "privateWorkloadMarkdown", "flightRecorderCapture",
  "flightRecorderCaptureFromBenchmark", "performanceTrendForBenchmark", "performanceEpisodeForBaseline",
  "compareFlightRecorderCaptures", "flightRecorderSummary", "flightRecorderExportDocument", "flightRecorderMarkdown",
  "saveFlightRecorderReference", "restorePreviousFlightRecorderReference", "applyModelAutopilotRecommendation",
  "rollbackModelAutopilotProfile", "arenaWinners", "arenaWinner", "arenaDisplayScore",
  // proofs and passport
  "benchmarkProtocolV2", "bottleneckForBenchmark", "measuredDecisionForBenchmark", "proofCardDraft",
  "finalizedProofCard", "proofCardMarkdown", "renderVelmoraProofExport", "validatePrivateMachineProofCard",
  "setPrivateMachineComparisonCard", "comparePrivateMachines", "privateMachineComparisonMarkdown",
  "resetPrivateMachineComparison", "velmoraBenchmarkSeries", "velmoraBenchmarkHistoryMarkdown",
  "buildCapabilityPassport", "verifyCapabilityPassportIntegrity", "capabilityPassportSummary", "drelmontReadiness",
  "drelmontBridgeMarkdown",
  // reports and account
  "generateFinalTarveloReport", "recordActivationMilestone", "resetActivationFunnel",
  // image generation
  "imageReadinessRequest", "demoImageReadiness", "imageReadinessSummary", "renderImageReadinessPanel",
  "imageInstallHandoffRequest", "demoImageInstallHandoff", "imageInstallHandoffSummary", "renderImageInstallHandoff",
  "imageRuntimeProbeRequest", "demoImageRuntimeProbe", "imageRuntimeProbeSummary", "renderImageRuntimeProbe",
  // loopback bridge
  "prepareLocalCapabilityBridgeSnapshot", "localCapabilityBridgePayload",
  // agent runtime doctor
  "demoAgentRuntimeDoctor", "agentRuntimeDoctorSummary", "agentRuntimeDoctorMarkdown", "renderAgentRuntimeDoctor",
  "applyAgentRuntimeDoctorState",
];

// Canned states of the machine, model and report panels.
const MACHINE_STATES = [
  "applyDemoState", "applyScanFailureState", "applyHardwareTruthState", "applyFieldTestReadyState",
  "applyMachineReplayScenario",
  "applyCudaFailureState", "applyCpuFallbackSuccessState", "applyComputerUseRegressionState",
  "applyDualRuntimeWslModelState", "applyRtx4080WslModelState", "applyBenchmarkPlacementState",
  "applyInstallProgressState", "applyModelAutopilotState",
  "applyObjectiveArenaState", "applyArenaPreflightState", "applyNivaluneNeededState",
  "applyReportNeededState",
  "applyRuntimeDriverIntelligenceState", "applyBenchmarkTruthState", "applyInstallSafetyPreflightState",
  "applyUpgradeDigitalTwinState",
  "applyFlightRecorderState", "applyRegressionConfirmationState", "applyRecommendationEngineState", "applyPrivateWorkloadPackState",
];

// Canned states of the proof, passport, sharing, commons, loopback-server
// and image panels.
const PROOF_STATES = ["applyBenchmarkProofState", "applyProofShareFlow", "applyPrivateMachineComparisonState", "applyVelmoraProofExportState", "applyCapabilityPassportState", "applyLocalCapabilityBridgeState", "applyLocalActionLaneState",
  "applyBenchmarkCommonsState", "applyImageReadinessState", "applyImageRuntimeProbeState", "applyImageBenchmarkState", "applyImageModelLibraryState"];

// Canned states of the workstack, evidence ledger, routing and Tolvenar
// panels.
const WORKSTACK_STATES = ["applyBoardObserverState", "applyWorkstackComposerState", "applyCapabilityRouterState", "applyEvidenceLedgerState", "applyTolvenarState", "applyTolvenarRuntimeMissingState", "applyWorkstackArenaState", "applyWorkstackHumanReviewState", "applyTolvenarStackArenaState", "applyTolvenarStackCompassState"];

// Getters: no argument taken or passed on; the current document.
const GETTERS = [
  "privateMachineComparisonState", "memoryMarkdown", "drelmontBridge", "readiness", "effectiveFieldTestProfile",
  "fieldTestEntry", "fieldTestPayload", "activationFunnel", "pdfHtml",
];

// Small actions that act once on the page.
const ACTIONS = [
  "clearScanFailureState", "revokeProofShareFlow", "invalidateLocalActionLaneState",
  "invalidateLocalCapabilityBridgeState", "setBenchmarkCommonsNetworkConsent", "runArenaPreflightHarness",
];

export const HOOK_MEMBER_GROUPS = Object.freeze({
  HAND_OUTS,
  MACHINE_STATES,
  PROOF_STATES,
  WORKSTACK_STATES,
  GETTERS,
  ACTIONS,
});

export function buildTestHarness() {
  const hook = { ...SHELL_MEMBERS };
  for (const names of Object.values(HOOK_MEMBER_GROUPS)) {
    for (const name of names) hook[name] = featureFunction(name);
  }
  return hook;
}

export function installTestHarness() {
  if (typeof window === "undefined" || window[HOOK_NAME]) return;
  window[HOOK_NAME] = buildTestHarness();
}
