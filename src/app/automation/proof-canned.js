// @ts-check
// The automation hook's canned proof state: on the demo machine's measured
// result, the protocol, bottleneck, measured decision and finalised proof
// card the page computes, the card's privacy audit against the machine's
// and the run's own texts, and where the passport and the bridge carry them.
import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { localCapabilityBridgePayload } from "../mcp/bridge-text.js";
import { capabilityPassportDocument } from "../passport/passport-view.js";
import { drelmontReadiness } from "../passport/drelmont-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { els } from "../shell/elements.js";
import { privacyMarkers } from "../proof/proof-card-text.js";
import { benchmarkProtocolV2, bottleneckForBenchmark, measuredDecisionForBenchmark, proofCardMarkdown } from "../proof/proof-view.js";
import { finalizedProofCard } from "../proof/proof-card-actions.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";

export async function applyBenchmarkProofState() {
  this.applyDemoState();
  const report = readinessReport();
  const benchmark = report.benchmark ?? readCurrentBenchmark();
  const bottleneck = bottleneckForBenchmark(benchmark);
  const proofCard = await finalizedProofCard(benchmark);
  const privacy = BENCHMARK_PROOF_ENGINE.proofCardPrivacyAudit(proofCard, privacyMarkers(readScan(), benchmark));
  const passport = capabilityPassportDocument();
  const payload = localCapabilityBridgePayload({ passport, report, profile: drelmontReadiness() ?? {}, nowMs: Date.now() });
  return {
    protocol: benchmarkProtocolV2(benchmark),
    bottleneck,
    measuredDecision: measuredDecisionForBenchmark(benchmark, bottleneck),
    proofCard,
    privacy,
    passport,
    bridgePayload: {
      benchmark_proofs: payload.benchmark_proofs,
      bottleneck_explainer: payload.bottleneck_explainer,
      measured_decision: payload.measured_decision,
      proof_card: payload.proof_card,
    },
    markdown: proofCardMarkdown(proofCard),
    memory: this.memoryMarkdown(),
    panel: els.readinessBox?.textContent ?? "",
  };
}
