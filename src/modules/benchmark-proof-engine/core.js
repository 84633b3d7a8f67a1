// The engine's public surface, as ES module exports for the page bundle and
// node tests alike.
export { canonicalJson, stableCanonicalValue } from "./canonical.js";
export {
  BENCHMARK_PROTOCOL_SCHEMA,
  DEFAULT_SETTINGS,
  PROTOCOL_COMPARISON_SCHEMA,
  STANDARD_PROMPT,
  STANDARD_QUESTION,
  buildBenchmarkProtocol,
  compareBenchmarkProtocols,
  standardPromptKind,
} from "./protocol.js";
export { FORBIDDEN_PROOF_KEYS, proofCardPrivacyAudit } from "./privacy.js";
export {
  BOTTLENECK_SCHEMA,
  MEASURED_DECISION_SCHEMA,
  buildMeasuredDecision,
  explainBottleneck,
  measuredPurchase,
  measuredTrend,
  minimalAction,
} from "./decision.js";
export { REGRESSION_INVESTIGATION_SCHEMA, buildRegressionInvestigation, normalizeRegressionInvestigation } from "./regression.js";
export { PROOF_CARD_SCHEMA, buildProofCard, exactShareUrl } from "./proof-card.js";
export {
  PRIVATE_MACHINE_COMPARISON_SCHEMA,
  comparePrivateMachineProofCards,
  privateMachineProofCardBlockers,
} from "./private-comparison.js";
export { cleanText, finiteNumber, boundedInteger, nullableNumber, boundedList, sameSpeedToOneDecimal, withinOneHundredth } from "./values.js";
