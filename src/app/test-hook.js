// @ts-check
// The automation hook `__KELVANOR_TEST__`: one object that hands out page
// functions by reference so automation scripts drive and read the live page.
// Feature views contribute their own functions and canned states through the
// feature table; a name with no entry yet is simply absent from the hook.
import { featureFunction, featureNames } from "./feature-functions.js";
import { setViewMode, setWorkspaceSection, setWorkspaceTab } from "./shell/navigation.js";
import { demoBenchmark, demoCompatibility, demoScan } from "./demo/fixtures.js";

export const HOOK_NAME = "__KELVANOR_TEST__";

const HANDED_OUT = [
  "compatibilityUpgradesForCurrentDecision", "benchmarkMatchesCurrentMachine", "proofBenchmarkFingerprint",
  "journeyProofBenchmark", "essentialJourneyState", "renderEssentialJourney", "doctorRuntimeEvidence",
  "gpuProbeIsUnknown", "gpuDisplayLabel", "memoryChannelLabel", "hardwareDoctorAnalysis", "hardwareDoctorSnapshot",
  "machineReplaySnapshot", "runtimeDriverIntelligence", "runtimeDriverAccelerationExpected", "primaryActionState",
  "defaultOllamaRuntime", "ollamaRuntimePayload", "ollamaRuntimeCommandLabel", "installedOllamaRuntimeFor",
  "buildUpgradeDigitalTwin", "digitalTwinSummary", "digitalTwinExportDocument", "digitalTwinMarkdown",
  "simulateUpgradeDigitalTwin", "saveUpgradeDigitalTwinScenario", "restorePreviousUpgradeDigitalTwinScenario",
  "wslRuntimeInfo", "setFieldTestProfile",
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
  "benchmarkProtocolV2", "bottleneckForBenchmark", "measuredDecisionForBenchmark", "proofCardDraft",
  "finalizedProofCard", "proofCardMarkdown", "renderVelmoraProofExport", "validatePrivateMachineProofCard",
  "setPrivateMachineComparisonCard", "comparePrivateMachines", "privateMachineComparisonMarkdown",
  "resetPrivateMachineComparison", "velmoraBenchmarkSeries", "velmoraBenchmarkHistoryMarkdown",
  "buildCapabilityPassport", "verifyCapabilityPassportIntegrity", "capabilityPassportSummary", "drelmontReadiness",
  "drelmontBridgeMarkdown",
  "generateFinalTarveloReport", "recordActivationMilestone", "resetActivationFunnel",
  "imageReadinessRequest", "demoImageReadiness", "imageReadinessSummary", "renderImageReadinessPanel",
  "imageInstallHandoffRequest", "demoImageInstallHandoff", "imageInstallHandoffSummary", "renderImageInstallHandoff",
  "imageRuntimeProbeRequest", "demoImageRuntimeProbe", "imageRuntimeProbeSummary", "renderImageRuntimeProbe",
  "prepareLocalCapabilityBridgeSnapshot", "localCapabilityBridgePayload",
  "demoAgentRuntimeDoctor", "agentRuntimeDoctorSummary", "agentRuntimeDoctorMarkdown", "renderAgentRuntimeDoctor",
  "applyAgentRuntimeDoctorState", "attachBenchmarkEvidence", "storedProofCardForBenchmark", "benchmarkProofSyncEnvelope",
  "readinessReport", "readinessMarkdown", "readinessSummaryText", "premiumReportHtml",
];

// Canned states, getters and small actions are registered by their owners
// under their hook names; these patterns pick them out of the feature table.
const HOOK_MEMBER_PATTERN =
  /^(apply\w*State|applyProofShareFlow|applyMachineReplayScenario|clearScanFailureState|revokeProofShareFlow|invalidateLocalActionLaneState|invalidateLocalCapabilityBridgeState|setBenchmarkCommonsNetworkConsent|runArenaPreflightHarness)$/;

export function buildTestHarness() {
  const hook = { demoScan, demoCompatibility, demoBenchmark, setWorkspaceTab, setWorkspaceSection, setViewMode };
  for (const name of HANDED_OUT) {
    const fn = featureFunction(name);
    if (fn) hook[name] = fn;
  }
  for (const name of featureNames()) {
    if (HOOK_MEMBER_PATTERN.test(name)) hook[name] = featureFunction(name);
  }
  return hook;
}

export function installTestHarness() {
  if (typeof window === "undefined" || window[HOOK_NAME]) return;
  window[HOOK_NAME] = buildTestHarness();
}
