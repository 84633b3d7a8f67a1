// @ts-check
// The proof functions' entries in the page's feature registry.

import {
  attachBenchmarkEvidence,
  benchmarkEnvironmentSnapshot,
  benchmarkOllamaVersion,
  benchmarkProofSyncEnvelope,
  benchmarkProtocolV2,
  bottleneckForBenchmark,
  measuredDecisionForBenchmark,
  proofCardDraft,
  proofCardMarkdown,
  sha256Hex,
  storedProofCardForBenchmark,
  usePerformanceTrend,
} from "./proof-view.js";
import { copyProofCard, downloadProofCard, finalizedProofCard, prepareProofCard } from "./proof-card-actions.js";
import {
  comparePrivateMachines,
  copyPrivateMachineComparison,
  privateMachineComparisonMemory,
  handlePrivateMachineCardInput,
  handlePrivateMachineOwnerConsent,
  importPrivateMachineComparisonCard,
  openPrivateMachineImport,
  privateMachineComparisonMarkdown,
  renderPrivateMachineComparison,
  resetPrivateMachineComparison,
  setPrivateMachineComparisonCard,
  useCurrentProofCardForPrivateComparison,
  validatePrivateMachineProofCard,
} from "./comparison-view.js";
import { performanceTrendForBenchmark } from "../flight-recorder/flight-recorder-view.js";
import { exportVelmoraProofBundle, proofExportReceiptIsCurrent, renderVelmoraProofExport, verifyVelmoraProofFile } from "./export-panel-view.js";

usePerformanceTrend(performanceTrendForBenchmark);

export const PROOF_FUNCTIONS = {
  sha256Hex,
  benchmarkOllamaVersion,
  benchmarkProtocolV2,
  benchmarkEnvironmentSnapshot,
  attachBenchmarkEvidence,
  bottleneckForBenchmark,
  measuredDecisionForBenchmark,
  storedProofCardForBenchmark,
  proofCardDraft,
  // The machine views read the card under this name: one rule, one card.
  proofCardForBenchmark: proofCardDraft,
  finalizedProofCard,
  proofCardMarkdown,
  prepareProofCard,
  copyProofCard,
  downloadProofCard,
  benchmarkProofSyncEnvelope,
  validatePrivateMachineProofCard,
  setPrivateMachineComparisonCard,
  // Getter for scripts: a copy, so a script cannot change the page's memory.
  privateMachineComparisonState: () => structuredClone(privateMachineComparisonMemory()),
  importPrivateMachineComparisonCard,
  openPrivateMachineImport,
  handlePrivateMachineCardInput,
  handlePrivateMachineOwnerConsent,
  useCurrentProofCardForPrivateComparison,
  comparePrivateMachines,
  requestPrivateMachineComparison: comparePrivateMachines,
  copyPrivateMachineComparison,
  requestCopyPrivateMachineComparison: copyPrivateMachineComparison,
  resetPrivateMachineComparison,
  renderPrivateMachineComparison,
  privateMachineComparisonMarkdown,
  proofExportReceiptIsCurrent,
  renderVelmoraProofExport,
  exportVelmoraProofBundle,
  verifyVelmoraProofFile,
};
