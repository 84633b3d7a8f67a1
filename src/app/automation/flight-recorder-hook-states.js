// @ts-check
// Scripted flight recorder sessions on the demo machine: a saved reference,
// then later measurements of the same model after the GPU driver changed and
// the card ran hotter, each judged by the proof engine as a real measurement
// would be. Called on the hook object, whose demo state they run first.
import { BENCHMARK_PROOF_ENGINE as engine } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { removeStorage } from "../shell/page-storage.js";
import { FLIGHT_RECORDER_STORE_KEY } from "../constants.js";
import { demoBenchmark } from "./demo-fixtures.js";
import { readScan, restoreScan } from "../machine/machine-slices.js";
import { currentMachineContext } from "../machine/current-context.js";
import { fieldTestMachineEntry } from "../field-test/field-test.js";
import { selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { showKeptBenchmark, readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { benchmarkEnvironmentSnapshot, bottleneckForBenchmark, measuredDecisionForBenchmark, proofCardDraft } from "../proof/proof-view.js";
import { capabilityPassportDocument } from "../passport/passport-view.js";
import { drelmontReadiness } from "../passport/drelmont-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { scriptedRun } from "./flight-recorder-scripted-runs.js";
import {
  compareFlightRecorderCaptures,
  flightRecorderCaptureFromBenchmark,
  flightRecorderExportDocument,
  flightRecorderMarkdown,
  flightRecorderSummary,
  performanceTrendForBenchmark,
  restorePreviousFlightRecorderReference,
  saveFlightRecorderReference,
} from "../flight-recorder/flight-recorder-view.js";

const MODEL = "qwen3:0.6b";
const OTHER_TUNING = { num_ctx: 8192, num_batch: 128, num_thread: 8 };
const HOT_GPU = { driver: "577.10", temperature: 66 };
const NORMAL_GPU = { driver: "576.80", temperature: 48 };

// The scan as a later look at the GPU saw it; the observation time moves
// only when one is given.
function observeGpu({ driver, temperature }, observedAtMs = null) {
  const scan = readScan();
  const raw = scan.raw_scan ?? {};
  restoreScan({
    ...scan,
    ...(observedAtMs === null ? {} : { observed_at_ms: observedAtMs }),
    raw_scan: { ...raw, gpu_probe: { ...raw.gpu_probe, driver_version: driver, temperature_c: temperature } },
  });
}

// The protocol of a scripted build, and the environment frozen from the scan
// as it stands now.
function withProtocol(run, build) {
  const protocol = engine.buildBenchmarkProtocol({
    benchmark: run,
    prompt_sha256: run.prompt_sha256,
    runtime: run.runtime,
    ollama_version: "0.31.1-demo",
    release: { app_version: "0.1.2", build_id: `browser-demo-${build}`, source_commit: `demo-${build}` },
    tuning: run.tuning,
  });
  return { ...run, benchmark_protocol_v2: protocol, performance_environment_v1: benchmarkEnvironmentSnapshot(run, protocol) };
}

// The bottleneck, trend, measured decision and proof card of a run, kept on
// it as a measurement keeps them.
function judged(run) {
  const bottleneck = bottleneckForBenchmark(run);
  const trend = performanceTrendForBenchmark(run);
  const decision = measuredDecisionForBenchmark(run, bottleneck);
  const proof = proofCardDraft(run, bottleneck);
  return { run: { ...run, bottleneck_explainer: bottleneck, measured_decision_v1: decision, proof_card_v1: proof }, trend, decision, proof };
}

function keepFirst(run) {
  showKeptBenchmark(run);
  writeBenchmarkHistory([run, ...readBenchmarkHistory()]);
}

function startFromDemo(hook) {
  removeStorage(FLIGHT_RECORDER_STORE_KEY);
  hook.applyDemoState();
  return readCurrentBenchmark();
}

export function applyFlightRecorderState() {
  const demo = startFromDemo(this);
  saveFlightRecorderReference();
  const baseline = flightRecorderExportDocument();
  observeGpu(HOT_GPU);
  const degraded = withProtocol(
    {
      ...scriptedRun(demo, { atMs: demo.created_at_ms + 10_000, speed: 26 }),
      prompt_tokens_per_second: 130,
      load_duration_ms: 240,
      runtime_gpu_offload_percent: 60,
    },
    "regression",
  );
  const { run } = judged(degraded);
  keepFirst(run);
  const regression = flightRecorderExportDocument();
  const reference = regression.active_reference?.capture ?? null;
  const retuned = flightRecorderCaptureFromBenchmark(withProtocol({ ...run, tuning: { ...OTHER_TUNING } }, "regression"));
  const nonComparable = reference && retuned ? compareFlightRecorderCaptures(reference, retuned) : null;
  saveFlightRecorderReference();
  const activeAfterSecondReference = flightRecorderSummary();
  // The recorder and the readiness panel follow the restored reference, the
  // primary action the benchmark kept above.
  restorePreviousFlightRecorderReference();
  const activeAfterRestore = flightRecorderSummary();
  return {
    baseline,
    regression,
    nonComparable,
    activeAfterSecondReference,
    activeAfterRestore,
    report: readinessReport(),
    passportDocument: capabilityPassportDocument(),
    bridge: drelmontReadiness(),
    field: fieldTestMachineEntry(currentMachineContext(), selectedFieldTestProfile()),
    markdown: flightRecorderMarkdown(),
    panel: els.flightRecorderBox?.textContent ?? "",
  };
}

const outcome = ({ trend, decision }) => ({ trend, decision });

export function applyRegressionConfirmationState() {
  const demo = startFromDemo(this);
  saveFlightRecorderReference();
  const baselineTrend = performanceTrendForBenchmark(demo);
  const baselineMs = demo.created_at_ms;
  observeGpu(HOT_GPU, baselineMs + 5_000);
  const measure = (offsetMs, speed, options = {}) => {
    if (options.backToNormal) observeGpu(NORMAL_GPU, baselineMs + offsetMs - 1_000);
    const run = withProtocol(scriptedRun(demoBenchmark(MODEL), { atMs: baselineMs + offsetMs, speed, ...options }), "rc17");
    showKeptBenchmark(run);
    return judged(run);
  };

  const first = measure(10_000, 26);
  keepFirst(first.run);
  const second = measure(20_000, 25);
  keepFirst(second.run);
  const firstProofAfter = proofCardDraft(first.run);
  const firstDynamicDecisionAfter = measuredDecisionForBenchmark(first.run);
  const firstCapture = flightRecorderCaptureFromBenchmark(first.run);
  const secondCapture = flightRecorderCaptureFromBenchmark(second.run);
  const rollingComparison = firstCapture && secondCapture ? compareFlightRecorderCaptures(firstCapture, secondCapture) : null;
  const incompatible = measure(30_000, 24, { tuning: OTHER_TUNING });
  const recovery = measure(40_000, 38, { backToNormal: true });
  // The recorder, the primary action and the readiness panel follow the
  // benchmark shown last.
  showKeptBenchmark(second.run);
  return {
    baselineTrend,
    first: { trend: first.trend, decision: first.decision, proof: first.proof },
    second: { trend: second.trend, decision: second.decision, proof: second.proof },
    rollingComparison,
    firstProofAfter,
    firstDynamicDecisionAfter,
    immutableFirstProof: engine.canonicalJson(first.proof) === engine.canonicalJson(firstProofAfter),
    incompatible: outcome(incompatible),
    recovery: outcome(recovery),
    report: readinessReport(),
    passportDocument: capabilityPassportDocument(),
    bridge: drelmontReadiness(),
    panel: els.essentialDecision?.textContent ?? "",
  };
}
