// @ts-check
// The page's proof functions: stamping every benchmark, the bottleneck and
// decision of a stored result, its proof card (reused, drafted, finalised,
// copied, downloaded) and the envelope of a benchmark sync. Each reads the
// page's state here and hands it to the pure modules beside it.

import { BENCHMARK_PROOF_ENGINE as engine, state } from "../bootstrap.js";
import { callFeature } from "../feature-functions.js";
import { setStatus } from "../shell/status.js";
import { errorText } from "../shell/error-text.js";
import { writeClipboard } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { sha256TextHex } from "../evidence/ledger-chain.js";
import {
  SHA256_UNAVAILABLE,
  benchmarkEnvironmentSnapshot as environmentSnapshot,
  benchmarkOllamaVersion,
  benchmarkProtocolV2 as storedProtocol,
  stampBenchmark,
} from "./stamping.js";
import {
  CARD_REQUIRED,
  finalizeProofCard,
  privacyMarkers,
  proofCardFileName,
  proofCardMarkdown as cardMarkdown,
  proofEnvelope,
  storedProofCard,
} from "./proof-card-text.js";
import { isObject } from "../shell/values.js";
import { sameOllamaModel } from "../ollama/model-refs.js";
import { readinessReport } from "../readiness/report-sources.js";
import { benchmarkMatchesCurrentMachine, hardwareDoctorSnapshot, journeyProofBenchmark, proofBenchmarkFingerprint } from "../machine/machine-now.js";
import { benchmarkPreparedPrompt } from "../benchmark/benchmark-text.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { installSafetyPreflightSummary } from "../runtime/install-preflight.js";
import { pageStore } from "../page-store.js";
import { accountLink } from "../account/account-link.js";
import { adoptReadinessProof } from "../readiness/readiness-proof.js";


export { benchmarkOllamaVersion };

export async function sha256Hex(value) {
  return sha256TextHex(typeof value === "string" ? value : engine.canonicalJson(value), SHA256_UNAVAILABLE);
}

export function benchmarkProtocolV2(benchmark) {
  return storedProtocol(benchmark, engine.BENCHMARK_PROTOCOL_SCHEMA);
}

function doctorSnapshot() {
  return state.scan ? (hardwareDoctorSnapshot() ?? null) : null;
}

export function benchmarkEnvironmentSnapshot(benchmark, protocol) {
  return environmentSnapshot(benchmark, protocol, state.scan, doctorSnapshot(), Date.now());
}

function sameModel(left, right) {
  return sameOllamaModel(left, right) === true;
}

// The last install preflight counts only when it was for this model.
function preflightFor(model) {
  const summary = installSafetyPreflightSummary(state);
  return isObject(summary) && sameModel(summary.model, model) ? summary : null;
}

function trendFor(benchmark) {
  return callFeature("performanceTrendForBenchmark", benchmark) ?? null;
}

function shareUrl() {
  return accountLink().shareReportUrl || "";
}

export async function attachBenchmarkEvidence(result, options = {}) {
  return stampBenchmark(result, options, {
    engine,
    scan: state.scan,
    doctor: doctorSnapshot(),
    preflight: preflightFor(result?.model),
    release: pageStore.slice("release").get(),
    shareUrl: shareUrl(),
    siteOrigin: MAKER_SITE_ORIGIN,
    now: Date.now(),
    digest: sha256Hex,
    defaultRuntime: (model) => defaultOllamaRuntime(state, model) || "native",
    preparedPrompt: (prompt) => benchmarkPreparedPrompt(prompt, engine.STANDARD_PROMPT),
    trendFor,
  });
}

function measuredHere(benchmark) {
  return benchmarkMatchesCurrentMachine(benchmark) === true;
}

export function bottleneckForBenchmark(benchmark) {
  const stored = benchmark?.bottleneck_explainer;
  if (isObject(stored) && stored.schema === engine.BOTTLENECK_SCHEMA) return stored;
  return engine.explainBottleneck({ benchmark, scan: state.scan, doctor: doctorSnapshot(), preflight: preflightFor(benchmark?.model) });
}

// Always recomputed, so the trend counts the measurements made since.
export function measuredDecisionForBenchmark(benchmark, bottleneck) {
  const protocol = benchmarkProtocolV2(benchmark);
  if (!benchmark || !protocol || !measuredHere(benchmark)) return null;
  const explainer = isObject(bottleneck) ? bottleneck : bottleneckForBenchmark(benchmark);
  return engine.buildMeasuredDecision({ benchmark, protocol, bottleneck: explainer, trend: trendFor(benchmark) });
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

export function proofCardDraft(benchmark = state.benchmark, bottleneck = null) {
  const protocol = benchmarkProtocolV2(benchmark);
  if (!benchmark || !protocol || !measuredHere(benchmark)) return null;
  const stored = storedProofCardForBenchmark(benchmark);
  if (stored) return stored;
  const explainer = isObject(bottleneck) ? bottleneck : bottleneckForBenchmark(benchmark);
  const trend = trendFor(benchmark);
  const decision = engine.buildMeasuredDecision({ benchmark, protocol, bottleneck: explainer, trend });
  return (
    engine.buildProofCard({
      protocol,
      benchmark,
      scan: state.scan,
      bottleneck: explainer,
      decision,
      trend,
      share_url: shareUrl(),
      site_origin: MAKER_SITE_ORIGIN,
    }) ?? null
  );
}

function reportBenchmark() {
  const report = readinessReport();
  return isObject(report?.benchmark) ? report.benchmark : state.benchmark;
}

export async function finalizedProofCard(benchmark = reportBenchmark()) {
  const card = proofCardDraft(benchmark);
  if (!card) throw new Error(CARD_REQUIRED);
  return finalizeProofCard(card, privacyMarkers(state.scan, benchmark), { engine, digest: sha256Hex });
}

export function proofCardMarkdown(card) {
  return cardMarkdown(card, MAKER_SITE_ORIGIN);
}

// The refused clipboard of a strict web view: a selected text area and the
// older copy command, which needs no permission.
function copyBySelection(textToCopy) {
  if (typeof document === "undefined" || typeof document.execCommand !== "function") return false;
  const area = document.createElement("textarea");
  area.value = textToCopy;
  area.setAttribute("readonly", "");
  area.className = "offscreen-copy";
  document.body.append(area);
  area.select();
  try {
    return document.execCommand("copy") === true;
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

// The journey's proof run (the machine views answer it with its card), else
// the readiness report's benchmark.
function journeyBenchmark() {
  const journey = journeyProofBenchmark();
  return isObject(journey?.result) ? journey.result : reportBenchmark();
}

async function journeyCard() {
  const benchmark = journeyBenchmark();
  return { benchmark, card: await finalizedProofCard(benchmark) };
}

// The web view lets a clipboard write through only inside the click, before
// anything is awaited; finalising a card takes a digest, so its text is made
// when the card is drawn and the click only writes it.
let preparedCard = null;

export async function prepareProofCard() {
  const benchmark = journeyBenchmark();
  const scan = state.scan;
  if (preparedCard?.benchmark === benchmark && preparedCard.scan === scan) return;
  const card = await finalizedProofCard(benchmark);
  preparedCard = { benchmark, scan, markdown: proofCardMarkdown(card) };
}

function keepProof(benchmark) {
  adoptReadinessProof({
    copied: true,
    benchmarkFingerprint: proofBenchmarkFingerprint(benchmark) || "",
  });
  callFeature("renderEssentialJourney");
}

export async function copyProofCard() {
  const benchmark = journeyBenchmark();
  const prepared = preparedCard?.benchmark === benchmark && preparedCard.scan === state.scan ? preparedCard : null;
  if (!prepared) {
    // Not drawn yet (or no card): the reason, and the card made for a next click.
    try {
      await prepareProofCard();
      setStatus("Carte de preuve prête : clique à nouveau sur « Copier la carte »", "warn");
    } catch (error) {
      setStatus(`Carte de preuve indisponible : ${errorText(error)}`, "warn");
    }
    return;
  }
  // Both writes start before the first await, inside the click.
  const written = writeClipboard(prepared.markdown);
  if (!(await written) && !copyBySelection(prepared.markdown)) {
    setStatus("Carte de preuve indisponible : presse-papiers indisponible", "warn");
    return;
  }
  keepProof(benchmark);
  setStatus("Carte de preuve mesurée copiée", "ok");
}

export async function downloadProofCard() {
  try {
    const { benchmark, card } = await journeyCard();
    downloadTextFile(proofCardFileName(card), `${JSON.stringify(card, null, 2)}\n`, "application/json;charset=utf-8");
    keepProof(benchmark);
    setStatus("Carte de preuve JSON téléchargée", "ok");
  } catch (error) {
    setStatus(`Carte de preuve indisponible : ${errorText(error)}`, "warn");
  }
}

export function benchmarkProofSyncEnvelope(benchmark) {
  const protocol = benchmarkProtocolV2(benchmark);
  const bottleneck = bottleneckForBenchmark(benchmark);
  const decision = measuredDecisionForBenchmark(benchmark, bottleneck);
  const card = protocol
    ? engine.buildProofCard({
        protocol,
        benchmark,
        scan: state.scan || {},
        bottleneck,
        decision,
        trend: trendFor(benchmark),
        share_url: "",
        site_origin: MAKER_SITE_ORIGIN,
      })
    : null;
  return proofEnvelope({ protocol, bottleneck, decision, card }, privacyMarkers(state.scan, benchmark), engine);
}
