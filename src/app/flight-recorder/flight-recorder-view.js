// @ts-check
// The "Suivre les performances" panel (Flight Recorder): a local reference
// per machine and model, the comparison of the current measurement with it,
// and the performance trend that the proof cards and reports read. Only
// measurements of the scanned machine are ever used.

import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { copyText } from "../shell/clipboard.js";
import { readStoredText, writeStorage } from "../shell/page-storage.js";
import { normalizeOllamaRef, ollamaActionRef, sameOllamaModel } from "../ollama/model-refs.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { activeModelAutopilotProfile } from "../autopilot/autopilot-view.js";
import * as text from "./flight-recorder-text.js";
import { confidenceLabel } from "../shell/confidence-text.js";
import { pageStore } from "../page-store.js";
import { frenchFigure } from "../shell/numbers.js";
import { hardwareDoctorSnapshot, proofBenchmarkFingerprint } from "../machine-panel/machine-now.js";
import { modelFacts } from "../page-facts.js";
import { watchModelAutopilotProfiles } from "../autopilot/autopilot-profiles.js";
import { watchModelAutopilotRun } from "../autopilot/autopilot-run.js";
import { readCurrentBenchmark, watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readBenchmarkModel, watchBenchmarkModel } from "../benchmark/benchmark-model.js";
import { watchFlightRecorderReferences } from "./flight-recorder-references.js";
import { readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("flight-recorder/flight-recorder-view", ["invalidateCapabilityPassport", "readAppBuildInfo"]);
const above = handIns.use;
export const provideFlightRecorderViewNeighbours = handIns.provide;

const STORE_KEY = "kelvanor.localTarvelo.flightRecorder.v1";
const engine = BENCHMARK_PROOF_ENGINE;
const compare = (reference, current) => text.compareFlightRecorderCaptures(reference, current, engine.compareBenchmarkProtocols);
const investigate = (input) => engine.buildRegressionInvestigation(input);

const referencesWriter = pageStore.writer("flightRecorderReferences");

// The references as this page last wrote them, else as page storage holds them.
function readStore() {
  return referencesWriter.get() ?? text.readFlightRecorderStore(readStoredText(STORE_KEY));
}

// Keeps the references in page storage, then on the page, which redraws the
// views that quote them; answers false when the storage refused them.
function writeStore(store) {
  return pageStore.batch(() => {
    if (!writeStorage(STORE_KEY, JSON.stringify(store))) return false;
    referencesWriter.set(store);
    // A passport made before names the reference it no longer has.
    above.invalidateCapabilityPassport();
    return true;
  });
}

function captureFacts() {
  const release = above.readAppBuildInfo() || {};
  return {
    scan: readScan(),
    protocolSchema: engine.BENCHMARK_PROTOCOL_SCHEMA,
    runtimeFor: (model) => defaultOllamaRuntime(modelFacts(), model),
    activeProfile: (model) => activeModelAutopilotProfile(model),
    release: { app_version: String(release.version ?? release.app_version ?? ""), build_id: String(release.build_id ?? ""), source_commit: String(release.source_commit ?? "") },
    hardwareSource: readScan() ? String(hardwareDoctorSnapshot()?.source ?? "") : "",
    now: Date.now(),
  };
}

export function flightRecorderCaptureFromBenchmark(record) {
  return text.flightRecorderCapture(record, captureFacts());
}

function currentModel() {
  return ollamaActionRef(modelFacts(), readBenchmarkModel().trim()) || normalizeOllamaRef(readCurrentBenchmark()?.model);
}

function currentRecord() {
  const model = currentModel();
  const key = readScan()?.machine_key;
  if (!model || !key) return null;
  const fits = (record) => record?.success === true && sameOllamaModel(record.model, model) && text.recordMachineKey(record) === key;
  const benchmark = readCurrentBenchmark();
  if (fits(benchmark)) return benchmark;
  return readBenchmarkHistory().find(fits) || null;
}

export function flightRecorderCapture() {
  const record = currentRecord();
  return record ? flightRecorderCaptureFromBenchmark(record) : null;
}

const capturedAt = (record) => Number(record?.created_at_ms) || Date.parse(record?.benchmark_protocol_v2?.captured_at ?? "") || 0;

// The earlier measurements of the same model on this machine, oldest first,
// with the benchmark itself marked current.
function performanceSeries(benchmark) {
  const key = readScan()?.machine_key;
  const limit = capturedAt(benchmark);
  const seen = new Set();
  const entries = [];
  for (const record of [benchmark, ...readBenchmarkHistory()]) {
    if (record?.success !== true || text.recordMachineKey(record) !== key || !sameOllamaModel(record.model, benchmark.model) || capturedAt(record) > limit) continue;
    const fingerprint = String(proofBenchmarkFingerprint(record) ?? "") || JSON.stringify([capturedAt(record), record.estimated_tokens_per_second]);
    if (seen.has(fingerprint)) continue;
    seen.add(fingerprint);
    entries.push({ record, fingerprint });
  }
  entries.sort((a, b) => capturedAt(a.record) - capturedAt(b.record) || (a.fingerprint < b.fingerprint ? -1 : a.fingerprint > b.fingerprint ? 1 : 0));
  return entries
    .map((entry) => ({ capture: flightRecorderCaptureFromBenchmark(entry.record), current: entry.record === benchmark }))
    .filter((entry) => entry.capture);
}

export function performanceTrendForBenchmark(benchmark = readCurrentBenchmark()) {
  const current = benchmark ? flightRecorderCaptureFromBenchmark(benchmark) : null;
  if (!current) return text.performanceTrend({ current: null });
  const reference = text.activeReference(readStore(), text.bindingKey(current.binding));
  return text.performanceTrend({ current, activeReference: reference?.capture ?? null, series: performanceSeries(benchmark), compare, investigate });
}

export function performanceEpisodeForBaseline(baseline, benchmark = readCurrentBenchmark()) {
  const current = benchmark ? flightRecorderCaptureFromBenchmark(benchmark) : null;
  if (!baseline || !current) return null;
  return text.performanceEpisode({ baseline, current, series: performanceSeries(benchmark), policy: "selected_local_reference", compare, investigate });
}

export function compareFlightRecorderCaptures(reference, current) {
  return compare(reference, current);
}

// What the panel and the reports show: the capture, its binding's
// references, the active one and their comparison.
function recorderState() {
  const store = readStore();
  const current = flightRecorderCapture();
  const key = current ? text.bindingKey(current.binding) : "";
  const references = key ? text.bindingReferences(store, key) : [];
  const reference = key ? text.activeReference(store, key) : null;
  const comparison = reference && current ? compare(reference.capture, current) : null;
  return { store, current, key, references, reference, comparison };
}

function trendInvestigation() {
  const benchmark = readCurrentBenchmark();
  return benchmark ? (performanceTrendForBenchmark(benchmark).episode?.investigation ?? null) : null;
}

export function flightRecorderExportDocument() {
  const { current, references, reference, comparison } = recorderState();
  const benchmark = readCurrentBenchmark();
  const episode = benchmark ? performanceTrendForBenchmark(benchmark).episode : null;
  return {
    schema: text.FLIGHT_RECORDER_SCHEMA,
    exported_at: new Date().toISOString(),
    scope: "local_performance_reference",
    local_only: true,
    physical_field_proof: false,
    current,
    active_reference: reference,
    comparison,
    performance_episode: episode ?? null,
    regression_investigation: episode?.investigation ?? null,
    history: references,
  };
}

export function flightRecorderSummary() {
  const { references, reference, comparison } = recorderState();
  if (!reference) return null;
  return {
    schema: text.FLIGHT_RECORDER_SCHEMA,
    local_only: true,
    physical_field_proof: false,
    history_count: references.length,
    reference: {
      id: reference.id,
      captured_at: reference.capture.captured_at,
      model: reference.capture.binding.model,
      runtime: reference.capture.binding.runtime,
      trust: reference.capture.trust.level,
    },
    comparison: comparison
      ? { overall: comparison.overall, headline: comparison.headline, comparable: comparison.comparable, confidence: comparison.confidence, blockers: comparison.blockers }
      : null,
    regression_investigation: trendInvestigation(),
  };
}

export function flightRecorderMarkdown() {
  const { current, reference, comparison } = recorderState();
  return text.flightRecorderMarkdown({ reference, current, comparison, investigation: trendInvestigation() });
}

export function saveFlightRecorderReference() {
  const current = flightRecorderCapture();
  if (!current || current.trust.level === "low" || !(Number(current.metrics.generation_tokens_per_second) > 0)) {
    setStatus("Benchmark Ollama API réussi requis avant de définir la référence", "warn");
    return;
  }
  if (!writeStore(text.storeWithReference(readStore(), current, Date.now()))) {
    setStatus("Impossible d'enregistrer la référence locale", "bad");
    return;
  }
  setStatus("Référence Flight Recorder enregistrée localement", "ok");
}

export function activateFlightRecorderReference(id) {
  const { store, key } = recorderState();
  const reference = store.references.find((item) => item.id === id);
  if (!key || !reference || text.bindingKey(reference.capture.binding) !== key) {
    setStatus("Cette référence ne correspond pas à la machine et au modèle actifs", "warn");
    return;
  }
  // A failed write when switching leaves the earlier choice.
  writeStore({ ...store, active_by_binding: { ...store.active_by_binding, [key]: id } });
  setStatus("Référence Flight Recorder réactivée", "ok");
}

export function restorePreviousFlightRecorderReference() {
  const { references, reference } = recorderState();
  const previous = references.find((item) => item.id !== reference?.id);
  if (!previous) {
    setStatus("Aucune ancienne référence disponible", "warn");
    return;
  }
  activateFlightRecorderReference(previous.id);
}

// The comparison of the current measurement with the reference, or null
// (with a status) when either is missing.
export function currentFlightComparison() {
  const { current, comparison } = recorderState();
  if (!current || !comparison) {
    setStatus("Référence et benchmark actuel requis pour comparer", "warn");
    return null;
  }
  return comparison;
}

export async function copyFlightRecorderJson() {
  return copyText(JSON.stringify(flightRecorderExportDocument(), null, 2), "Flight Recorder JSON copié");
}

export async function copyFlightRecorderMarkdown() {
  return copyText(flightRecorderMarkdown(), "Flight Recorder Markdown copié");
}

const localDate = (iso) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? String(iso ?? "") : date.toLocaleString("fr-FR");
};

const INVESTIGATION_LABELS = {
  comparison_suspended: "Protocole à rétablir",
  repeat_required: "Deuxième mesure requise",
  fresh_environment_required: "Nouveau scan requis",
  control_test_ready: "Test de contrôle prêt",
  episode_reset: "Tendance revenue à la normale",
};

function investigationBlock(investigation) {
  if (!investigation || investigation.status === "not_applicable") return null;
  const coverage = investigation.environment_coverage ?? {};
  const persistent = (items) => (Array.isArray(items) ? items : []).filter((item) => item.persistence === "persistent").slice(0, 3);
  return h(
    "div",
    { class: "flight-investigation" },
    h("strong", {}, `Enquête guidée · ${INVESTIGATION_LABELS[investigation.status] ?? "Observation locale"}`),
    h("span", {}, "cause non prouvée"),
    h("small", {}, `Baisses ${coverage.regression_runs ?? 0} · Environnement borné ${coverage.complete ? "oui" : "non"} · Runs datés ${coverage.time_bounded_runs ?? 0}`),
    [...persistent(investigation.observed_changes), ...persistent(investigation.recurring_signals)].map((item) =>
      h("small", {}, `${item.label} · ${item.observed_runs}/${item.required_runs} runs`),
    ),
    (Array.isArray(investigation.hypotheses) ? investigation.hypotheses : []).slice(0, 3).map((item) => h("small", {}, String(item.label ?? item.key ?? ""))),
    investigation.control_test?.label
      ? h("p", {}, `${investigation.control_test.label} · Une seule variable à la fois · aucun achat ni changement lancé automatiquement.`)
      : null,
  );
}

function metricTile(metric) {
  return h(
    "div",
    { class: `flight-metric is-${metric.status}` },
    h("span", {}, metric.label),
    h("strong", {}, `${frenchFigure(metric.current, 2)} ${metric.unit}`),
    h("small", {}, `réf. ${frenchFigure(metric.reference, 2)} · ${text.metricDeltaText(metric)}`),
  );
}

export function renderFlightRecorder() {
  const box = els.flightRecorderBox;
  if (!box) return;
  const scan = readScan();
  const { current, references, reference, comparison } = scan ? recorderState() : {};
  setText(els.saveFlightReferenceBtn, reference ? "Nouvelle référence" : "Définir la référence");
  setText(els.compareFlightReferenceBtn, "Comparer maintenant");
  setText(els.restoreFlightReferenceBtn, "Référence précédente");
  setDisabled(els.saveFlightReferenceBtn, !current || current.trust.level === "low");
  setDisabled(els.compareFlightReferenceBtn, !current || !reference);
  setDisabled(els.restoreFlightReferenceBtn, !(references ?? []).some((item) => item.id !== reference?.id));
  setDisabled(els.copyFlightRecorderJsonBtn, !reference);
  setDisabled(els.copyFlightRecorderMarkdownBtn, !reference);
  box.classList.remove("is-regression", "is-watch", "is-improved");
  if (!scan || !current || !reference) {
    setEmpty(box, true);
    if (!scan) {
      setText(els.flightRecorderState, "scan requis");
      fill(box, "Scannez la machine puis lancez un benchmark Ollama exact.");
    } else if (!current) {
      setText(els.flightRecorderState, "benchmark requis");
      fill(box, "Lancez un benchmark sur le modèle choisi. Les anciens tests d'une autre machine ne sont jamais réutilisés comme référence.");
    } else {
      setText(els.flightRecorderState, "référence à définir");
      fill(
        box,
        h("strong", {}, `${current.binding.model} prêt pour une référence locale`),
        h("span", {}, `${frenchFigure(current.metrics.generation_tokens_per_second ?? 0)} tok/s · ${current.binding.runtime} · confiance ${confidenceLabel(current.trust.level)}`),
        h("p", {}, "La sauvegarde est explicite, locale et liée à cette machine. Elle ne devient pas une preuve terrain physique."),
      );
    }
    return;
  }
  const investigation = trendInvestigation();
  const confirmed = investigation?.trend_confirmed === true;
  const tone = { regression: "is-regression", watch: "is-watch", not_comparable: "is-watch", improved: "is-improved" }[comparison.overall];
  if (tone) box.classList.add(tone);
  setText(els.flightRecorderState, comparison.headline || "Référence prête");
  setEmpty(box, false);
  fill(
    box,
    h("strong", {}, comparison.headline || "Référence prête"),
    h("span", {}, `Confiance ${confidenceLabel(comparison.confidence)} · référence ${localDate(reference.capture.captured_at)}`),
    comparison.blockers.length ? h("small", {}, `Conclusion suspendue : ${comparison.blockers.join(", ")}.`) : null,
    h("div", { class: "flight-metrics" }, comparison.metrics.map(metricTile)),
    !confirmed && comparison.changed_facts.length ? h("div", {}, comparison.changed_facts.map((fact) => h("small", {}, `${fact.label} : ${fact.before} -> ${fact.after}`))) : null,
    !confirmed && comparison.possible_causes.length ? h("div", {}, comparison.possible_causes.map((cause) => h("small", {}, cause))) : null,
    investigationBlock(investigation),
    h("p", {}, comparison.statement || "La référence reste locale."),
    references.length > 1
      ? h(
          "div",
          { class: "flight-references" },
          h("strong", {}, "Références locales"),
          references.slice(0, 5).map((item) => {
            const active = item.id === reference.id;
            const button = h(
              "button",
              { type: "button", disabled: active },
              `${active ? "Active · " : ""}${localDate(item.capture.captured_at)} · ${frenchFigure(item.capture.metrics.generation_tokens_per_second ?? 0)} tok/s`,
            );
            button.addEventListener("click", () => activateFlightRecorderReference(item.id));
            return button;
          }),
        )
      : null,
  );
}

// Redrawn whenever the current benchmark or the model in the benchmark field
// changes, whoever measured or chose it, and whenever the references or the
// autopilot's run and profiles change.
watchCurrentBenchmark(renderFlightRecorder);
watchBenchmarkModel(renderFlightRecorder);
watchFlightRecorderReferences(renderFlightRecorder);
watchModelAutopilotRun(renderFlightRecorder);
watchModelAutopilotProfiles(renderFlightRecorder);
