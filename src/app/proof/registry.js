// @ts-check
// The proof functions' entries in the page's feature registry.

import {
  benchmarkProtocolV2,
  bottleneckForBenchmark,
  measuredDecisionForBenchmark,
  proofCardDraft,
  proofCardMarkdown,
} from "./proof-view.js";
import { finalizedProofCard } from "./proof-card-actions.js";
import {
  comparePrivateMachines,
  privateMachineComparisonMemory,
  privateMachineComparisonMarkdown,
  resetPrivateMachineComparison,
  setPrivateMachineComparisonCard,
  validatePrivateMachineProofCard,
} from "./comparison-view.js";
import { renderVelmoraProofExport } from "./export-panel-view.js";


export const PROOF_FUNCTIONS = {
  benchmarkProtocolV2,
  bottleneckForBenchmark,
  measuredDecisionForBenchmark,
  proofCardDraft,
  finalizedProofCard,
  proofCardMarkdown,
  validatePrivateMachineProofCard,
  setPrivateMachineComparisonCard,
  // Getter for scripts: a copy, so a script cannot change the page's memory.
  privateMachineComparisonState: () => structuredClone(privateMachineComparisonMemory()),
  comparePrivateMachines,
  resetPrivateMachineComparison,
  privateMachineComparisonMarkdown,
  renderVelmoraProofExport,
};
