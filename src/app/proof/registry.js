// The proof functions' entries in the page's feature registry.

import {
  attachBenchmarkEvidence,
  benchmarkEnvironmentSnapshot,
  benchmarkOllamaVersion,
  benchmarkProofSyncEnvelope,
  benchmarkProtocolV2,
  bottleneckForBenchmark,
  copyProofCard,
  downloadProofCard,
  finalizedProofCard,
  measuredDecisionForBenchmark,
  proofCardDraft,
  proofCardMarkdown,
  sha256Hex,
  storedProofCardForBenchmark,
} from "./proof-view.js";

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
  copyProofCard,
  downloadProofCard,
  benchmarkProofSyncEnvelope,
};
