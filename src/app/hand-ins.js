// @ts-check
// What each feature's mount is handed from the floors above it, named once
// where the page is composed, so no lower module imports what it reads from
// above. A feature's mount hands each of its modules its own part (a module
// lists the names it reads, shell/handed-in.js) and subscribes its own views
// to the watchers handed in. The machine context draws the journey's,
// arena's, proof's and reports' readings, the evidence ledger records the
// workstack's and Tolvenar's documents, a benchmark or passport redraws the
// panels that show it, and the demo and canned states of the automation
// folder reach the features that show them.
import { currentUsageProfile } from "./recommendation/usage-profile.js";
import { readRecommendationRun, watchRecommendationRun } from "./recommendation/recommendation-run.js";
import { prepareFlowState, runtimeReadinessState } from "./journey/prepare-view.js";
import { arenaInstalledCandidates } from "./arena/arena-candidates.js";
import { proofCardDraft, attachBenchmarkEvidence, sha256Hex, bottleneckForBenchmark, measuredDecisionForBenchmark } from "./proof/proof-view.js";
import { readinessReport } from "./readiness/report-sources.js";
import { capabilityPassportSummary } from "./readiness/passport-currency.js";
import { renderLocalCapabilityBridgePanel } from "./mcp/bridge-view.js";
import { renderLocalActionLanePanel } from "./lane/lane-view.js";
import { workstackCompiledPlan } from "./workstack/composer-view.js";
import { workstackArenaResult } from "./workstack/arena-view.js";
import { workstackHumanReviewResult } from "./workstack/review-view.js";
import { tolvenarExperimentResult } from "./tolvenar/experiment-view.js";
import { tolvenarIsolationResult, tolvenarReferencePilotResult } from "./tolvenar/admitted.js";
import { tolvenarOllamaCandidateResult } from "./tolvenar/candidate-view.js";
import { tolvenarStackSelectedTaskId } from "./tolvenar/stack-task.js";
import { tolvenarStackAttemptsForTask, tolvenarStackFailureReceipt, tolvenarStackRunResult } from "./tolvenar/stack-runs-view.js";
import { tolvenarStackCompassResult, tolvenarStackScoreboardResult } from "./tolvenar/stack-results-view.js";
import { selectedTolvenarFinishRun, tolvenarFinishReviewForRun, tolvenarFinishReviewSourceRun } from "./tolvenar/finish-review-view.js";
import { watchArenaRun, readLastArenaRun } from "./arena/arena-run-store.js";
import { dropAutopilotRun } from "./autopilot/autopilot-run.js";
import { watchCurrentBenchmark, readCurrentBenchmark } from "./benchmark/current-benchmark.js";
import { recordActivationMilestone, activationFunnelSnapshot } from "./beta/funnel-view.js";
import { watchFlightRecorderReferences } from "./flight-recorder/flight-recorder-references.js";
import { clearImageMachineResults, readImageBenchmarkRun, readImageReadiness, readImageRuntimeProbe } from "./image/image-values.js";
import { imageModelLibraryEvidence, imageModelLibraryReportSnapshot } from "./image/library-view.js";
import { markReportOutdated, appendToNote, readReportGeneratedAt, fillNoteWithReport, watchMemoryMarkdown, watchReportGeneratedAt } from "./local-exports/memory-note-state.js";
import { invalidateCapabilityPassport } from "./readiness/passport-live.js";
import { capabilityRouterScanChanged } from "./router/router-text.js";
import { clearCapabilityRouter } from "./router/router-view.js";
import { accountLink, forgetSyncedMachine, watchAccountLink } from "./account/account-link.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "./benchmark/benchmark-lookups.js";
import { readChatResult, watchChatResult } from "./chat/chat-result.js";
import { localChatOutput } from "./chat/chat-text.js";
import { currentNivaluneResult } from "./nivalune/nivalune-result.js";
import { watchNivaluneResult } from "./nivalune/nivalune-slices.js";
import { readinessProof, watchReadinessProof } from "./readiness/readiness-proof.js";
import { readContentSignals, readDesktopManifest, readRelease, readAppBuildInfo, watchContentSignals, watchDesktopManifest } from "./release/release-slices.js";
import { refreshAuthState } from "./account/account-view.js";
import { assessImageReadiness } from "./image/readiness-flow.js";
import { loadContentSignals } from "./release/app-metadata-view.js";
import { currentUpgradeImpact } from "./twin/twin.js";
import { readUpgradeDigitalTwinRun } from "./twin/twin-run.js";
import { saveLocalSnapshot } from "./local-history/local-history-view.js";
import { renderModelActions } from "./benchmark/model-actions.js";
import { primaryBusyWork, watchPrimaryAnalysisBusy } from "./journey/primary-busy.js";
import { friendlyOllamaError } from "./benchmark/benchmark-text.js";
import { archiveVelmoraBenchmarkEntry } from "./history/history-view.js";
import { benchmarkCommonsBenchmarkFingerprint } from "./commons/commons-view.js";
import { handlePrimaryAction } from "./journey/primary-action-view.js";
import { currentBridgeMarkdown, currentBridgeSummary } from "./mcp/bridge-summary.js";
import { fillNoteForExport, tarveloMemoryMarkdown } from "./local-exports/memory-view.js";
import { imageBenchmarkDurationLabel, imageBenchmarkRunEvidence, imageBenchmarkRunSummary } from "./image/image-benchmark-text.js";
import { localCapabilityBridgePolicy } from "./mcp/bridge-text.js";
import { imageRuntimeProbeSummary } from "./image/probe-text.js";
import { imageReadinessSummary, imageReadinessStatusLabel } from "./image/readiness-text.js";
import { forgetLane, readLocalActionLane } from "./lane/lane-record.js";
import { forgetBridge, readLocalCapabilityBridge, watchLocalCapabilityBridge } from "./mcp/bridge-record.js";
import { syncBenchmarkValue } from "./account/benchmark-sync-view.js";
import { createShareReport, syncDesktop } from "./account/machines-view.js";
import { absoluteKelvanorUrl } from "./account/account-text.js";
import { compatibilityWithCatalogUpdates, watchCatalogUpdates } from "./account/catalog-updates.js";
import { demoDesktopManifest } from "./automation/demo-fixtures.js";
import { demoImageInstallHandoff, demoImageReadiness } from "./automation/image-readiness-demo.js";
import { cannedCapabilityRouterResult } from "./automation/router-canned.js";
import { cannedBoardObserverResult, cannedWorkstackCompileResult } from "./automation/workstack-canned.js";
import { readBoardObserver, watchWorkstackDocuments } from "./workstack/workstack-slices.js";
import { readCapabilityRouter, watchCapabilityRouter } from "./router/router-proposal.js";
import { readTolvenarExperiment, readTolvenarStackFinishReviews, watchTolvenarDocuments } from "./tolvenar/tolvenar-slices.js";
import { finalizedProofCard, prepareProofCard } from "./proof/proof-card-actions.js";
import { dropProofExportReceipt } from "./proof/export-receipt.js";
import { activeModelAutopilotProfile, modelAutopilotTuningPayload } from "./autopilot/autopilot-profiles.js";
import { watchUsageProfile } from "./recommendation/usage-profile.js";
import { setFieldTestProfile } from "./field-test/field-test-actions.js";
import { tolvenarRuntimeResult, tolvenarSandboxMatchesExperiment } from "./tolvenar/admitted.js";
import { readScan, watchScan, readCompatibility } from "./machine/machine-slices.js";
import { topRecommendedModel } from "./machine-panel/machine-now.js";
import { forgetRecordedInstalls, readModelInstalls, watchModelInstalls } from "./runtime/model-installs.js";
import { buildCapabilityPassport, verifyCapabilityPassportIntegrity } from "./passport/passport-view.js";


export const HANDED_IN = Object.freeze({
  pageFacts: { readScan, readCompatibility, readCurrentBenchmark, readModelInstalls },
  shell: {
    navigation: { readScan },
    watchScan,
    operationConsole: { readModelInstalls },
  },
  machineContext: {
    neighbours: {
      runtimeReadinessState,
      arenaInstalledCandidates,
      prepareFlowState,
      proofCardForBenchmark: (benchmark) => proofCardDraft(benchmark),
      readinessReport,
      capabilityPassportSummary: () => capabilityPassportSummary(),
    },
    readings: {
      accountLink,
      readLastArenaRun,
      readBenchmarkHistory,
      successfulBenchmarkFor,
      readCurrentBenchmark,
      activationFunnelSnapshot,
      readChatResult,
      localChatOutput,
      currentNivaluneResult,
      readinessProof,
      readContentSignals,
      readDesktopManifest,
      readRelease,
      currentUsageProfile,
      readRecommendationRun,
      readModelInstalls,
      readUpgradeDigitalTwinRun,
    },
  },
  ollama: {
    memoryNote: { appendToNote, readScan },
    recommended: { topRecommendedModel },
  },
  machine: {
    renderPass: {
      dropAutopilotRun,
      recordActivationMilestone,
      clearImageMachineResults,
      markReportOutdated,
      invalidateCapabilityPassport,
      capabilityRouterScanChanged,
      clearCapabilityRouter,
    },
    scanActions: {
      forgetSyncedMachine,
      refreshAuthState,
      recordActivationMilestone,
      assessImageReadiness,
      loadContentSignals,
      forgetRecordedInstalls,
    },
    verdictView: { renderModelActions, primaryBusyWork },
    watchModelInstalls,
    readDesktopManifest,
    watchDesktopManifest,
    watchContentSignals,
    compatibilityWithCatalogUpdates,
    watchCatalogUpdates,
    // The primary action names the next step from what the measurements,
    // the installs, the report and the proof reached, and shows the wait
    // while a primary action runs.
    primaryActionSources: [
      watchCurrentBenchmark,
      watchModelInstalls,
      watchArenaRun,
      watchChatResult,
      watchNivaluneResult,
      watchRecommendationRun,
      watchUsageProfile,
      watchMemoryMarkdown,
      watchReportGeneratedAt,
      watchReadinessProof,
      watchAccountLink,
      watchPrimaryAnalysisBusy,
    ],
  },
  verdict: { decisionPackActions: { fillNoteForExport, saveLocalSnapshot, currentUpgradeImpact } },
  twin: { twinActions: { invalidateCapabilityPassport } },
  runtime: {
    installFlow: { friendlyOllamaError, invalidateCapabilityPassport, clearCapabilityRouter },
    modelRemoval: { friendlyOllamaError, clearCapabilityRouter },
  },
  benchmark: {
    benchmarkHistoryView: { archiveVelmoraBenchmarkEntry },
    benchmarkView: {
      recordActivationMilestone,
      attachBenchmarkEvidence,
      invalidateCapabilityPassport,
      activeModelAutopilotProfile,
      modelAutopilotTuningPayload,
    },
    watchUsageProfile,
  },
  arena: { arenaView: { invalidateCapabilityPassport } },
  autopilot: { autopilotView: { invalidateCapabilityPassport } },
  flightRecorder: { flightRecorderView: { invalidateCapabilityPassport, readAppBuildInfo } },
  fieldTest: { fieldTestActions: { handlePrimaryAction }, watchFlightRecorderReferences },
  recommendation: {
    oldPortablePreset: { setFieldTestProfile },
    recommendationView: { invalidateCapabilityPassport },
  },
  privateTests: { privateWorkloadView: { sha256Hex, invalidateCapabilityPassport } },
  evidence: {
    readers: {
      readBoardObserver,
      readCapabilityRouter,
      workstackCompiledPlan,
      tolvenarExperimentResult,
      tolvenarIsolationResult,
      tolvenarReferencePilotResult,
      tolvenarOllamaCandidateResult,
      workstackArenaResult,
      workstackHumanReviewResult,
      tolvenarStackSelectedTaskId,
      tolvenarStackAttemptsForTask,
      tolvenarStackRunResult,
      tolvenarStackFailureReceipt,
      tolvenarStackScoreboardResult,
      tolvenarStackCompassResult,
      selectedTolvenarFinishRun,
      tolvenarFinishReviewForRun,
      tolvenarFinishReviewSourceRun,
      readTolvenarStackFinishReviews,
    },
    sources: [watchWorkstackDocuments, watchCapabilityRouter, watchTolvenarDocuments],
    ledgerView: { dropProofExportReceipt },
  },
  proof: { proofView: { accountLink } },
  readiness: {
    // The readiness report states whether the MCP server runs, when the
    // final report in the note was made and the account's machine and
    // share link.
    sourcesAbove: [watchLocalCapabilityBridge, watchReportGeneratedAt, watchAccountLink],
    panelView: { accountLink, finalizedProofCard, prepareProofCard, readReportGeneratedAt },
    imageSummaries: {
      readiness: () => imageReadinessSummary(readImageReadiness()),
      probe: () => imageRuntimeProbeSummary(readImageRuntimeProbe()),
      benchmark: () => imageBenchmarkRunSummary(readImageBenchmarkRun()),
      library: imageModelLibraryReportSnapshot,
      benchmarkEvidence: () => imageBenchmarkRunEvidence(readImageBenchmarkRun()),
      libraryEvidence: imageModelLibraryEvidence,
    },
    passportLive: {
      readLocalActionLane,
      forgetLane,
      readLocalCapabilityBridge,
      forgetBridge,
      dropProofExportReceipt,
      buildCapabilityPassport,
      verifyCapabilityPassportIntegrity,
    },
    reportActions: {
      accountLink,
      syncBenchmarkValue,
      createShareReport,
      syncDesktop,
      benchmarkCommonsBenchmarkFingerprint,
      tarveloMemoryMarkdown,
      fillNoteWithReport,
    },
    reportSources: {
      accountLink,
      prepareFlowState,
      runtimeReadinessState,
      currentBridgeSummary,
      bottleneckForBenchmark,
      measuredDecisionForBenchmark,
      proofCardDraft,
    },
    reportText: { imageBenchmarkDurationLabel, imageReadinessStatusLabel },
  },
  passport: {
    panelDependents: [renderLocalCapabilityBridgePanel, renderLocalActionLanePanel],
    drelmontView: { currentBridgeSummary },
    passportText: { imageBenchmarkDurationLabel },
    passportView: { localCapabilityBridgePolicy },
  },
  localExports: { memoryView: { currentBridgeMarkdown } },
  localHistory: { localHistoryView: { forgetSyncedMachine } },
  commons: { commonsView: { prepareFlowState, accountLink } },
  image: { imageValues: { demoImageInstallHandoff, demoImageReadiness } },
  release: {
    appMetadataView: { demoDesktopManifest },
    releaseView: { absoluteKelvanorUrl, demoDesktopManifest },
  },
  beta: {
    recipeView: { prepareFlowState },
    selfTestView: { demoDesktopManifest },
  },
  router: { routerView: { cannedCapabilityRouterResult } },
  workstack: {
    boardObserverView: { cannedBoardObserverResult },
    composerView: { cannedWorkstackCompileResult },
    arenaView: {
      readCapabilityRouter,
      readTolvenarExperiment,
      tolvenarIsolationResult,
      tolvenarReferencePilotResult,
      tolvenarRuntimeResult,
      tolvenarSandboxMatchesExperiment,
    },
  },
  tolvenar: {
    experimentView: { readCapabilityRouter },
    candidateView: { readCapabilityRouter },
    watchCapabilityRouter,
  },
});
