// Classic script entry: publishes the benchmark proof engine as one frozen
// global for the main script, which stops without it.
import * as engine from "./benchmark-proof-engine/core.js";

globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = Object.freeze({
  BENCHMARK_PROTOCOL_SCHEMA: engine.BENCHMARK_PROTOCOL_SCHEMA,
  BOTTLENECK_SCHEMA: engine.BOTTLENECK_SCHEMA,
  MEASURED_DECISION_SCHEMA: engine.MEASURED_DECISION_SCHEMA,
  PROOF_CARD_SCHEMA: engine.PROOF_CARD_SCHEMA,
  REGRESSION_INVESTIGATION_SCHEMA: engine.REGRESSION_INVESTIGATION_SCHEMA,
  PRIVATE_MACHINE_COMPARISON_SCHEMA: engine.PRIVATE_MACHINE_COMPARISON_SCHEMA,
  STANDARD_QUESTION: engine.STANDARD_QUESTION,
  STANDARD_PROMPT: engine.STANDARD_PROMPT,
  DEFAULT_SETTINGS: engine.DEFAULT_SETTINGS,
  buildBenchmarkProtocol: engine.buildBenchmarkProtocol,
  compareBenchmarkProtocols: engine.compareBenchmarkProtocols,
  explainBottleneck: engine.explainBottleneck,
  buildRegressionInvestigation: engine.buildRegressionInvestigation,
  buildMeasuredDecision: engine.buildMeasuredDecision,
  buildProofCard: engine.buildProofCard,
  privateMachineProofCardBlockers: engine.privateMachineProofCardBlockers,
  comparePrivateMachineProofCards: engine.comparePrivateMachineProofCards,
  proofCardPrivacyAudit: engine.proofCardPrivacyAudit,
  canonicalJson: engine.canonicalJson,
  // The stored proof card's reuse check compares speeds with it, and puts
  // the current share address on it only when that is a public report's.
  withinOneHundredth: engine.withinOneHundredth,
  exactShareUrl: engine.exactShareUrl,
});
