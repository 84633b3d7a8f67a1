// @ts-check
// The evidence ledger view's entries in the page's feature registry.

import {
  appendSelectedEvidence,
  clearEvidenceLedger,
  copyEvidenceLedger,
  downloadEvidenceLedger,
  evidenceAvailableTypes,
  evidenceLedgerMarkdown,
  loadEvidenceLedger,
  adoptEvidenceLedger,
  renderEvidenceLedgerPanel,
  selectEvidenceSource,
  syncEvidenceSourceControl,
} from "./ledger-view.js";
import { useEvidenceReaders } from "./ledger-view.js";
import { workstackCompiledPlan } from "../workstack/composer-view.js";
import { workstackArenaResult } from "../workstack/arena-view.js";
import { workstackHumanReviewResult } from "../workstack/review-view.js";
import { tolvenarExperimentResult } from "../tolvenar/experiment-view.js";
import { tolvenarIsolationResult, tolvenarReferencePilotResult } from "../tolvenar/admitted.js";
import { tolvenarOllamaCandidateResult } from "../tolvenar/candidate-view.js";
import { tolvenarStackSelectedTaskId } from "../tolvenar/stack-task.js";
import { tolvenarStackAttemptsForTask, tolvenarStackFailureReceipt, tolvenarStackRunResult } from "../tolvenar/stack-runs-view.js";
import { tolvenarStackCompassResult, tolvenarStackScoreboardResult } from "../tolvenar/stack-results-view.js";
import { selectedTolvenarFinishRun, tolvenarFinishReviewForRun, tolvenarFinishReviewSourceRun } from "../tolvenar/finish-review-view.js";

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

export const EVIDENCE_FUNCTIONS = {
  evidenceAvailableTypes,
  syncEvidenceSourceControl,
  selectEvidenceSource,
  renderEvidenceLedgerPanel,
  loadEvidenceLedger,
  adoptEvidenceLedger,
  appendSelectedEvidence,
  copyEvidenceLedger,
  downloadEvidenceLedger,
  clearEvidenceLedger,
  evidenceLedgerMarkdown,
};
