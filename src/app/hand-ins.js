// @ts-check
// What lower floors read from higher ones, handed in once where the page is
// composed: the machine context draws the journey's, arena's, proof's and
// reports' readings, the evidence ledger records the workstack's and
// Tolvenar's documents, and a benchmark or passport redraws the panels that
// show it, yet none of them imports what it is handed.
import { provideContextNeighbours } from "./machine/current-context.js";
import { prepareFlowState, runtimeReadinessState } from "./journey/prepare-view.js";
import { arenaInstalledCandidates } from "./arena/arena-candidates.js";
import { proofCardDraft } from "./proof/proof-view.js";
import { readinessReport } from "./readiness/report-sources.js";
import { capabilityPassportSummary } from "./readiness/passport-currency.js";
import { useEvidenceReaders } from "./evidence/ledger-view.js";
import { redrawWithBenchmarkField } from "./benchmark/benchmark-view.js";
import { renderModelAutopilot } from "./autopilot/autopilot-view.js";
import { renderFlightRecorder } from "./flight-recorder/flight-recorder-view.js";
import { redrawAfterPassportPanel } from "./passport/passport-panel.js";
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

provideContextNeighbours({
  runtimeReadinessState,
  arenaInstalledCandidates,
  prepareFlowState,
  proofCardForBenchmark: (benchmark) => proofCardDraft(benchmark),
  readinessReport,
  capabilityPassportSummary: () => capabilityPassportSummary(),
});

useEvidenceReaders({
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
});

redrawWithBenchmarkField(renderModelAutopilot, renderFlightRecorder);
redrawAfterPassportPanel([renderLocalCapabilityBridgePanel, renderLocalActionLanePanel]);
