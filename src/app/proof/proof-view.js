// @ts-check
// The page's proof functions: stamping every benchmark, the bottleneck and
// decision of a stored result, its proof card (reused or drafted) and the
// envelope of a benchmark sync. Each reads the page's state here and hands it
// to the pure modules beside it; the card's actions are in
// proof-card-actions.js.

import { BENCHMARK_PROOF_ENGINE as engine } from "../bootstrap.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { sha256TextHex } from "../evidence/ledger-chain.js";
import {
  SHA256_UNAVAILABLE,
  benchmarkEnvironmentSnapshot as environmentSnapshot,
  benchmarkOllamaVersion,
  benchmarkProtocolV2 as storedProtocol,
  stampBenchmark,
} from "./stamping.js";
import { privacyMarkers, proofCardMarkdown as cardMarkdown, proofEnvelope, storedProofCard } from "./proof-card-text.js";
import { isObject } from "../shell/values.js";
import { performanceTrendForBenchmark } from "../flight-recorder/flight-recorder-view.js";
import { sameOllamaModel } from "../ollama/model-refs.js";
import { benchmarkMatchesCurrentMachine, hardwareDoctorSnapshot } from "../machine-panel/machine-now.js";
import { benchmarkPreparedPrompt } from "../benchmark/benchmark-text.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { installSafetyPreflightSummary } from "../runtime/install-preflight.js";
import { modelFacts } from "../page-facts.js";
import { lighterModelAvailable } from "../verdict/lighter-model.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";
import { readRelease } from "../release/release-slices.js";
import { readInstallSafetyPreflight } from "../runtime/model-installs.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("proof/proof-view", ["accountLink"]);
const above = handIns.use;
export const provideProofViewNeighbours = handIns.provide;

export { benchmarkOllamaVersion };

export async function sha256Hex(value) {
  return sha256TextHex(typeof value === "string" ? value : engine.canonicalJson(value), SHA256_UNAVAILABLE);
}

export function benchmarkProtocolV2(benchmark) {
  return storedProtocol(benchmark, engine.BENCHMARK_PROTOCOL_SCHEMA);
}

function doctorSnapshot() {
  return readScan() ? (hardwareDoctorSnapshot() ?? null) : null;
}

export function benchmarkEnvironmentSnapshot(benchmark, protocol) {
  return environmentSnapshot(benchmark, protocol, readScan(), doctorSnapshot(), Date.now());
}

function sameModel(left, right) {
  return sameOllamaModel(left, right) === true;
}

// The last install preflight counts only when it was for this model.
function preflightFor(model) {
  const summary = installSafetyPreflightSummary({ scan: readScan(), installSafetyPreflight: readInstallSafetyPreflight() });
  return isObject(summary) && sameModel(summary.model, model) ? summary : null;
}

function trendFor(benchmark) {
  return performanceTrendForBenchmark(benchmark) ?? null;
}

function lighterModel(model) {
  return lighterModelAvailable(modelFacts(), model);
}

function shareUrl() {
  return above.accountLink().shareReportUrl || "";
}

export async function attachBenchmarkEvidence(result, options = {}) {
  return stampBenchmark(result, options, {
    engine,
    scan: readScan(),
    doctor: doctorSnapshot(),
    preflight: preflightFor(result?.model),
    release: readRelease(),
    shareUrl: shareUrl(),
    siteOrigin: MAKER_SITE_ORIGIN,
    now: Date.now(),
    digest: sha256Hex,
    defaultRuntime: (model) => defaultOllamaRuntime(modelFacts(), model) || "native",
    preparedPrompt: (prompt) => benchmarkPreparedPrompt(prompt, engine.STANDARD_PROMPT),
    trendFor,
    lighterModel,
  });
}

function measuredHere(benchmark) {
  return benchmarkMatchesCurrentMachine(benchmark) === true;
}

export function bottleneckForBenchmark(benchmark) {
  const stored = benchmark?.bottleneck_explainer;
  if (isObject(stored) && stored.schema === engine.BOTTLENECK_SCHEMA) return stored;
  return engine.explainBottleneck({
    benchmark,
    scan: readScan(),
    doctor: doctorSnapshot(),
    preflight: preflightFor(benchmark?.model),
    lighter_model_available: lighterModel(benchmark?.model),
  });
}

// Always recomputed, so the trend counts the measurements made since.
export function measuredDecisionForBenchmark(benchmark, bottleneck) {
  const protocol = benchmarkProtocolV2(benchmark);
  if (!benchmark || !protocol || !measuredHere(benchmark)) return null;
  const explainer = isObject(bottleneck) ? bottleneck : bottleneckForBenchmark(benchmark);
  return engine.buildMeasuredDecision({
    benchmark,
    protocol,
    bottleneck: explainer,
    trend: trendFor(benchmark),
    lighter_model_available: lighterModel(benchmark?.model),
  });
}

export function storedProofCardForBenchmark(benchmark) {
  if (!isObject(benchmark)) return null;
  return storedProofCard(benchmark, benchmarkProtocolV2(benchmark), {
    engine,
    sameModel,
    shareUrl: shareUrl(),
    siteOrigin: MAKER_SITE_ORIGIN,
  });
}

export function proofCardDraft(benchmark = readCurrentBenchmark(), bottleneck = null) {
  const protocol = benchmarkProtocolV2(benchmark);
  if (!benchmark || !protocol || !measuredHere(benchmark)) return null;
  const stored = storedProofCardForBenchmark(benchmark);
  if (stored) return stored;
  const explainer = isObject(bottleneck) ? bottleneck : bottleneckForBenchmark(benchmark);
  const trend = trendFor(benchmark);
  const decision = engine.buildMeasuredDecision({ benchmark, protocol, bottleneck: explainer, trend, lighter_model_available: lighterModel(benchmark?.model) });
  return (
    engine.buildProofCard({
      protocol,
      benchmark,
      scan: readScan(),
      bottleneck: explainer,
      decision,
      trend,
      share_url: shareUrl(),
      site_origin: MAKER_SITE_ORIGIN,
    }) ?? null
  );
}

export function proofCardMarkdown(card) {
  return cardMarkdown(card, MAKER_SITE_ORIGIN);
}

export function benchmarkProofSyncEnvelope(benchmark) {
  const protocol = benchmarkProtocolV2(benchmark);
  const bottleneck = bottleneckForBenchmark(benchmark);
  const decision = measuredDecisionForBenchmark(benchmark, bottleneck);
  const card = protocol
    ? engine.buildProofCard({
        protocol,
        benchmark,
        scan: readScan() || {},
        bottleneck,
        decision,
        trend: trendFor(benchmark),
        share_url: "",
        site_origin: MAKER_SITE_ORIGIN,
      })
    : null;
  return proofEnvelope({ protocol, bottleneck, decision, card }, privacyMarkers(readScan(), benchmark), engine);
}
