// @ts-check
// The one argument of every machine view function: the page state it reads
// and the answers of neighbouring views (installed models, benchmarks,
// runtime readiness, flow). Tests build it from plain values; the page builds
// it from its state and hands in the neighbours' own functions where they
// exist, so a missing neighbour only falls back to these defaults.
import { TEST_MODEL, hasUsableOllama, installedModelRef, installedModels, lower } from "./scan-facts.js";
import { installedIndex } from "../ollama/model-refs.js";
import { ollamaServerStopped } from "../ollama/model-scan-facts.js";
import { isObject, stringOnly } from "../shell/values.js";

export function normalizeRef(ref) {
  const value = lower(ref).trim();
  if (!value) return "";
  return value.includes(":") ? value : `${value}:latest`;
}

export function refsMatch(a, b) {
  const left = normalizeRef(a);
  return left !== "" && left === normalizeRef(b);
}

function benchmarkModel(result) {
  return isObject(result) ? stringOnly(result.model) : "";
}

function successful(result) {
  return isObject(result) && result.success === true;
}

// A render builds a context for every candidate it weighs, so what a context
// reads from the installed list is computed once per list: one function
// object for the shared alias index, and the references memoised on the list,
// which the page replaces or appends to but never edits in place.
const contextModelRef = (model) => (isObject(model) ? installedModelRef(model) : "");
const scanRefsMemo = new WeakMap();

function scanRefsOf(scan) {
  const list = isObject(scan) && Array.isArray(scan.installed_models) ? scan.installed_models : null;
  if (!list) return { refs: [], names: new Set() };
  const hit = scanRefsMemo.get(list);
  if (hit && hit.length === list.length) return hit;
  const refs = installedModels(scan).map(installedModelRef);
  const entry = { length: list.length, refs, names: new Set(refs.map(normalizeRef)) };
  scanRefsMemo.set(list, entry);
  return entry;
}

export function machineContext(values = {}) {
  const scan = isObject(values.scan) ? values.scan : null;
  const benchmark = isObject(values.benchmark) ? values.benchmark : null;
  const history = Array.isArray(values.history) ? values.history.filter(isObject) : [];
  const optimistic = Array.isArray(values.optimisticInstalled) ? values.optimisticInstalled : [];
  const installing = isObject(values.installing) ? values.installing : {};
  const { refs: scanRefs, names: scanNames } = scanRefsOf(scan);
  const benchmarks = [benchmark, ...history].filter(isObject);

  const ctx = {
    scan,
    compatibility: values.compatibility ?? null,
    analysisError: stringOnly(values.analysisError),
    compatibilityError: stringOnly(values.compatibilityError),
    benchmark,
    history,
    twinRun: isObject(values.twinRun) ? values.twinRun : null,
    profile: isObject(values.profile) ? values.profile : { key: "polyvalent", label: "Polyvalent" },
    contentSignals: isObject(values.contentSignals) ? values.contentSignals : null,
    manifest: isObject(values.manifest) ? values.manifest : null,
    release: isObject(values.release) ? values.release : null,
    syncedMachineId: values.syncedMachineId ?? null,
    nowMs: typeof values.nowMs === "number" ? values.nowMs : Date.now(),
    storage: values.storage ?? null,
    matrix: isObject(values.matrix) ? values.matrix : null,
    isInstalledInScan: (ref) => normalizeRef(ref) !== "" && scanNames.has(normalizeRef(ref)),
    isInstalling: (ref) => Object.keys(installing).some((key) => installing[key] && refsMatch(key, ref)),
    // The installed model's own reference wherever the runtime views' alias
    // rules match it ("mistral:latest" installed for a catalogue "mistral:7b").
    canonicalInstalledRef: (ref) => installedIndex(scan?.installed_models, contextModelRef).first(ref),
    hasSuccessfulBenchmark: (ref) => benchmarks.some((result) => successful(result) && refsMatch(benchmarkModel(result), ref)),
    latestBenchmarkFor: (ref, mode) =>
      benchmarks.find((result) => refsMatch(benchmarkModel(result), ref) && (!mode || stringOnly(result.execution_mode) === mode)) || null,
    runtimeReadiness: () => null,
    benchmarkTimeLimitSeconds: () => 45,
    arenaInstalledCandidates: () => scanRefs,
    flow: null,
  };
  ctx.isInstalled = (ref) => ctx.isInstalledInScan(ref) || optimistic.some((installed) => refsMatch(installed, ref));
  const { flowSource, readinessReportSource, passportSummarySource, ...given } = values.neighbours || {};
  Object.assign(ctx, given);
  // The readiness report reads the machine views, which build this context:
  // it and the passport summary drawn from it are read only when asked for.
  for (const [key, source] of [
    ["readinessReport", readinessReportSource],
    ["capabilityPassportSummary", passportSummarySource],
  ]) {
    if (typeof source !== "function") continue;
    let value;
    let read = false;
    Object.defineProperty(ctx, key, {
      enumerable: true,
      get() {
        if (!read) {
          read = true;
          value = source() ?? null;
        }
        return value;
      },
    });
  }
  // The flow is read lazily: the view that owns it asks these views for the
  // recommended model, so building it eagerly would go round in a circle.
  let flow = ctx.flow;
  Object.defineProperty(ctx, "flow", {
    enumerable: true,
    get() {
      if (!flow) {
        flow = (typeof flowSource === "function" && flowSource()) || {
          scanned: Boolean(scan),
          ollamaReady: hasUsableOllama(scan),
          ollamaStopped: ollamaServerStopped(scan),
          testModel: TEST_MODEL,
          testModelInstalled: ctx.isInstalled(TEST_MODEL),
          testBenchmarked: ctx.hasSuccessfulBenchmark(TEST_MODEL),
          arenaDone: false,
          reportGenerated: false,
        };
      }
      return flow;
    },
  });
  return ctx;
}

// The current digital-twin run counts only while it is bound to the scanned
// machine; its decision key, else empty.
export function twinDecisionKey(ctx) {
  const run = ctx.twinRun;
  if (!run || !ctx.scan) return "";
  const bound = isObject(run.binding) ? stringOnly(run.binding.machine_key) : "";
  if (bound !== stringOnly(ctx.scan.machine_key)) return "";
  return isObject(run.decision) ? stringOnly(run.decision.key) : "";
}
