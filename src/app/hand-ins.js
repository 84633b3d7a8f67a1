// @ts-check
// What lower floors read from higher ones, handed in once where the page is
// composed, so none of them imports what it is handed: each lower module
// lists the names it reads (shell/handed-in.js) and one call below, named
// after that module, hands them in. The machine context draws the journey's,
// arena's, proof's and reports' readings, the evidence ledger records the
// workstack's and Tolvenar's documents, a benchmark or passport redraws the
// panels that show it, and the demo and canned states of the automation
// folder reach the features that show them.
import { currentUsageProfile } from "./recommendation/usage-profile.js";
import { readRecommendationRun, watchRecommendationRun } from "./recommendation/recommendation-run.js";
import { provideImageSummaries } from "./readiness/image-summaries.js";
import { provideContextNeighbours, provideContextReadings } from "./machine/current-context.js";
import { prepareFlowState, runtimeReadinessState } from "./journey/prepare-view.js";
import { arenaInstalledCandidates } from "./arena/arena-candidates.js";
import {
  proofCardDraft,
  attachBenchmarkEvidence,
  sha256Hex,
  provideProofViewNeighbours,
  bottleneckForBenchmark,
  measuredDecisionForBenchmark,
} from "./proof/proof-view.js";
import { readinessReport, provideReportSourcesNeighbours } from "./readiness/report-sources.js";
import { capabilityPassportSummary } from "./readiness/passport-currency.js";
import { followEvidenceSources, useEvidenceReaders, provideLedgerViewNeighbours } from "./evidence/ledger-view.js";
import { provideBenchmarkViewNeighbours } from "./benchmark/benchmark-view.js";
import { provideAutopilotViewNeighbours } from "./autopilot/autopilot-view.js";
import { provideFlightRecorderViewNeighbours } from "./flight-recorder/flight-recorder-view.js";
import { redrawAfterPassportPanel } from "./passport/passport-panel.js";
import { renderLocalCapabilityBridgePanel } from "./mcp/bridge-view.js";
import { renderLocalActionLanePanel } from "./lane/lane-view.js";
import { workstackCompiledPlan, provideComposerViewNeighbours } from "./workstack/composer-view.js";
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
import {
  clearImageMachineResults,
  readImageBenchmarkRun,
  readImageReadiness,
  readImageRuntimeProbe,
  provideImageValuesNeighbours,
} from "./image/image-values.js";
import { imageModelLibraryReportSnapshot } from "./image/library-view.js";
import { markReportOutdated, fillNoteArea, readMemoryMarkdown, readReportGeneratedAt, fillNoteWithReport, watchMemoryMarkdown, watchReportGeneratedAt } from "./local-exports/memory-note-state.js";
import { invalidateCapabilityPassport, providePassportLiveNeighbours } from "./readiness/passport-live.js";
import { capabilityRouterScanChanged } from "./router/router-text.js";
import { clearCapabilityRouter, provideRouterViewNeighbours } from "./router/router-view.js";
import { provideRenderPassNeighbours } from "./machine-panel/render-pass.js";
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
import { loadContentSignals, provideAppMetadataViewNeighbours } from "./release/app-metadata-view.js";
import { provideScanActionsNeighbours } from "./machine-panel/scan-actions.js";
import { providePanelViewNeighbours } from "./readiness/panel-view.js";
import { followReportSourcesAbove } from "./readiness/report-follow.js";
import { provideMemoryNoteNeighbours } from "./ollama/memory-note.js";
import { provideTwinActionsNeighbours } from "./twin/twin-actions.js";
import { currentUpgradeImpact } from "./twin/twin.js";
import { readUpgradeDigitalTwinRun } from "./twin/twin-run.js";
import { saveLocalSnapshot, provideLocalHistoryViewNeighbours } from "./local-history/local-history-view.js";
import { provideDecisionPackActionsNeighbours } from "./verdict/decision-pack-actions.js";
import { renderModelActions } from "./benchmark/model-actions.js";
import { isPrimaryAnalysisBusy, watchPrimaryAnalysisBusy } from "./journey/primary-busy.js";
import { provideVerdictViewNeighbours } from "./machine-panel/verdict-view.js";
import { friendlyOllamaError } from "./benchmark/benchmark-text.js";
import { provideInstallFlowNeighbours } from "./runtime/install-flow.js";
import { provideModelRemovalNeighbours } from "./runtime/model-removal.js";
import { provideArenaViewNeighbours } from "./arena/arena-view.js";
import { archiveVelmoraBenchmarkEntry } from "./history/history-view.js";
import { provideBenchmarkHistoryViewNeighbours } from "./benchmark/benchmark-history-view.js";
import { provideRecipeViewNeighbours } from "./beta/recipe-view.js";
import { provideCommonsViewNeighbours, benchmarkCommonsBenchmarkFingerprint } from "./commons/commons-view.js";
import { handlePrimaryAction } from "./journey/primary-action-view.js";
import { followFlightRecorderReferences, provideFieldTestActionsNeighbours } from "./field-test/field-test-actions.js";
import { provideDrelmontViewNeighbours } from "./passport/drelmont-view.js";
import { currentBridgeMarkdown, currentBridgeSummary } from "./mcp/bridge-summary.js";
import { provideMemoryViewNeighbours, tarveloMemoryMarkdown } from "./local-exports/memory-view.js";
import { imageBenchmarkDurationLabel, imageBenchmarkRunSummary } from "./image/image-benchmark-text.js";
import { providePassportTextNeighbours } from "./passport/passport-text.js";
import { localCapabilityBridgePolicy } from "./mcp/bridge-text.js";
import { providePassportViewNeighbours } from "./passport/passport-view.js";
import { providePrivateWorkloadViewNeighbours } from "./private-tests/private-workload-view.js";
import { imageRuntimeProbeSummary } from "./image/probe-text.js";
import { imageReadinessSummary, imageReadinessStatusLabel } from "./image/readiness-text.js";
import { forgetLane, readLocalActionLane } from "./lane/lane-record.js";
import { forgetBridge, readLocalCapabilityBridge, watchLocalCapabilityBridge } from "./mcp/bridge-record.js";
import { syncBenchmarkValue } from "./account/benchmark-sync-view.js";
import { createShareReport, syncDesktop } from "./account/machines-view.js";
import { provideReportActionsNeighbours } from "./readiness/report-actions.js";
import { provideReportTextNeighbours } from "./readiness/report-text.js";
import { provideRecommendationViewNeighbours } from "./recommendation/recommendation-view.js";
import { absoluteKelvanorUrl } from "./account/account-text.js";
import { compatibilityWithCatalogUpdates, watchCatalogUpdates } from "./account/catalog-updates.js";
import { demoDesktopManifest } from "./automation/demo-fixtures.js";
import { provideReleaseViewNeighbours } from "./release/release-view.js";
import { provideSelfTestViewNeighbours } from "./beta/self-test-view.js";
import { demoImageInstallHandoff, demoImageReadiness } from "./automation/image-readiness-demo.js";
import { cannedCapabilityRouterResult } from "./automation/router-canned.js";
import { cannedBoardObserverResult, cannedWorkstackCompileResult } from "./automation/workstack-canned.js";
import { provideBoardObserverViewNeighbours } from "./workstack/board-observer-view.js";
import { readBoardObserver, watchWorkstackDocuments } from "./workstack/workstack-slices.js";
import { readCapabilityRouter, watchCapabilityRouter } from "./router/router-proposal.js";
import { readTolvenarExperiment, readTolvenarStackFinishReviews, watchTolvenarDocuments } from "./tolvenar/tolvenar-slices.js";
import { providePageFactsNeighbours } from "./page-facts.js";
import { followScan, provideNavigationNeighbours } from "./shell/navigation.js";
import { finalizedProofCard, prepareProofCard } from "./proof/proof-card-actions.js";
import { dropProofExportReceipt } from "./proof/export-receipt.js";
import { activeModelAutopilotProfile, modelAutopilotTuningPayload } from "./autopilot/autopilot-profiles.js";
import { watchUsageProfile } from "./recommendation/usage-profile.js";
import { renderBenchmarkPreflight } from "./benchmark/preflight-view.js";
import { provideOldPortablePresetNeighbours } from "./recommendation/old-portable-preset.js";
import { setFieldTestProfile } from "./field-test/field-test-actions.js";
import { provideWorkstackArenaViewNeighbours } from "./workstack/arena-view.js";
import { tolvenarRuntimeResult, tolvenarSandboxMatchesExperiment } from "./tolvenar/admitted.js";
import { provideExperimentViewNeighbours, renderTolvenarPanel } from "./tolvenar/experiment-view.js";
import { provideCandidateViewNeighbours, renderTolvenarCandidatePanel } from "./tolvenar/candidate-view.js";
import { provideOperationConsoleNeighbours } from "./shell/operation-console.js";
import { readScan, watchScan, readCompatibility } from "./machine/machine-slices.js";
import { provideRecommendedNeighbours } from "./ollama/recommended.js";
import { renderCatalogStatus, topRecommendedModel } from "./machine-panel/machine-now.js";
import { redrawVerdict } from "./machine-panel/render-pass.js";
import { followPrimaryActionSources } from "./machine-panel/primary-action-sources.js";
import { forgetRecordedInstalls, readModelInstalls, watchModelInstalls } from "./runtime/model-installs.js";

providePageFactsNeighbours({ readScan, readCompatibility, readCurrentBenchmark, readModelInstalls });

provideNavigationNeighbours({ readScan });
followScan(watchScan);

provideOperationConsoleNeighbours({ readModelInstalls });

provideContextNeighbours({
  runtimeReadinessState,
  arenaInstalledCandidates,
  prepareFlowState,
  proofCardForBenchmark: (benchmark) => proofCardDraft(benchmark),
  readinessReport,
  capabilityPassportSummary: () => capabilityPassportSummary(),
});

useEvidenceReaders({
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
});
followEvidenceSources([watchWorkstackDocuments, watchCapabilityRouter, watchTolvenarDocuments]);

redrawAfterPassportPanel([renderLocalCapabilityBridgePanel, renderLocalActionLanePanel]);
// The readiness report states whether the MCP server runs, when the final
// report in the note was made and the account's machine and share link.
followReportSourcesAbove([watchLocalCapabilityBridge, watchReportGeneratedAt, watchAccountLink]);

provideRenderPassNeighbours({
  dropAutopilotRun,
  recordActivationMilestone,
  clearImageMachineResults,
  markReportOutdated,
  invalidateCapabilityPassport,
  capabilityRouterScanChanged,
  clearCapabilityRouter,
});

provideContextReadings({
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
});

provideScanActionsNeighbours({
  forgetSyncedMachine,
  refreshAuthState,
  recordActivationMilestone,
  assessImageReadiness,
  loadContentSignals,
  forgetRecordedInstalls,
});


provideMemoryNoteNeighbours({ fillNoteArea, readMemoryMarkdown, readScan });

provideTwinActionsNeighbours({ invalidateCapabilityPassport });

provideDecisionPackActionsNeighbours({ fillNoteArea, saveLocalSnapshot, currentUpgradeImpact });

provideVerdictViewNeighbours({ renderModelActions, isPrimaryAnalysisBusy });

provideInstallFlowNeighbours({ friendlyOllamaError, invalidateCapabilityPassport, clearCapabilityRouter });

provideModelRemovalNeighbours({ friendlyOllamaError, clearCapabilityRouter });


provideArenaViewNeighbours({ invalidateCapabilityPassport });

provideAutopilotViewNeighbours({ invalidateCapabilityPassport });

provideBenchmarkHistoryViewNeighbours({ archiveVelmoraBenchmarkEntry });

provideBenchmarkViewNeighbours({
  recordActivationMilestone,
  attachBenchmarkEvidence,
  invalidateCapabilityPassport,
  activeModelAutopilotProfile,
  modelAutopilotTuningPayload,
});

provideRecipeViewNeighbours({ prepareFlowState });

provideCommonsViewNeighbours({ prepareFlowState, accountLink });

provideFieldTestActionsNeighbours({ handlePrimaryAction });
followFlightRecorderReferences(watchFlightRecorderReferences);

provideFlightRecorderViewNeighbours({ invalidateCapabilityPassport, readAppBuildInfo });

provideMemoryViewNeighbours({ currentBridgeMarkdown });

provideLocalHistoryViewNeighbours({ forgetSyncedMachine });

provideDrelmontViewNeighbours({ currentBridgeSummary });

providePassportTextNeighbours({ imageBenchmarkDurationLabel });

providePassportViewNeighbours({ localCapabilityBridgePolicy });

providePrivateWorkloadViewNeighbours({ sha256Hex, invalidateCapabilityPassport });

provideProofViewNeighbours({ accountLink });

providePanelViewNeighbours({
  accountLink,
  finalizedProofCard,
  prepareProofCard,
  readReportGeneratedAt,
});

provideImageSummaries({
  readiness: () => imageReadinessSummary(readImageReadiness()),
  probe: () => imageRuntimeProbeSummary(readImageRuntimeProbe()),
  benchmark: () => imageBenchmarkRunSummary(readImageBenchmarkRun()),
  library: imageModelLibraryReportSnapshot,
});

providePassportLiveNeighbours({
  readLocalActionLane,
  forgetLane,
  readLocalCapabilityBridge,
  forgetBridge,
  dropProofExportReceipt,
});

provideReportActionsNeighbours({
  accountLink,
  syncBenchmarkValue,
  createShareReport,
  syncDesktop,
  benchmarkCommonsBenchmarkFingerprint,
  tarveloMemoryMarkdown,
  fillNoteWithReport,
});

provideReportSourcesNeighbours({
  accountLink,
  prepareFlowState,
  runtimeReadinessState,
  currentBridgeSummary,
  bottleneckForBenchmark,
  measuredDecisionForBenchmark,
  proofCardDraft,
});

provideReportTextNeighbours({ imageBenchmarkDurationLabel, imageReadinessStatusLabel });

provideRecommendationViewNeighbours({ invalidateCapabilityPassport });

provideReleaseViewNeighbours({ absoluteKelvanorUrl, demoDesktopManifest });

provideSelfTestViewNeighbours({ demoDesktopManifest });

provideImageValuesNeighbours({ demoImageInstallHandoff, demoImageReadiness });

provideAppMetadataViewNeighbours({ demoDesktopManifest });

provideRouterViewNeighbours({ cannedCapabilityRouterResult });

provideBoardObserverViewNeighbours({ cannedBoardObserverResult });

provideComposerViewNeighbours({ cannedWorkstackCompileResult });

provideWorkstackArenaViewNeighbours({
  readCapabilityRouter,
  readTolvenarExperiment,
  tolvenarIsolationResult,
  tolvenarReferencePilotResult,
  tolvenarRuntimeResult,
  tolvenarSandboxMatchesExperiment,
});

provideExperimentViewNeighbours({ readCapabilityRouter });
provideCandidateViewNeighbours({ readCapabilityRouter });
// The experiment compiles from the accepted routing; a new routing changes
// the models the candidate's select offers.
watchCapabilityRouter(renderTolvenarPanel);
watchCapabilityRouter(renderTolvenarCandidatePanel);

// The benchmark's preflight follows the usage profile it checks against.
watchUsageProfile(renderBenchmarkPreflight);

provideOldPortablePresetNeighbours({ setFieldTestProfile });

provideLedgerViewNeighbours({ dropProofExportReceipt });

provideRecommendedNeighbours({ topRecommendedModel });
// The verdict marks its installed models: it follows the runtime's record of
// installs.
watchModelInstalls(redrawVerdict);
// The catalogue view names the manifest's catalogue and marks the models
// the maker's content signals name; without a manifest it keeps what it
// shows.
function drawCatalogForManifest() {
  if (readDesktopManifest()) renderCatalogStatus();
}
watchDesktopManifest(drawCatalogForManifest);
watchContentSignals(renderCatalogStatus);
// The account's updates name the service's catalogue versions, laid over the
// verdict's own.
function drawCatalogForUpdates() {
  const compatibility = compatibilityWithCatalogUpdates();
  if (compatibility) renderCatalogStatus(compatibility);
}
watchCatalogUpdates(drawCatalogForUpdates);
// The primary action names the next step from what the measurements, the
// installs, the report and the proof reached, and shows the wait while a
// primary action runs.
followPrimaryActionSources([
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
]);
