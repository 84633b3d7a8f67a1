// @ts-check
// The machine context of the live page: the page state the machine views
// read, and the answers of neighbouring features. The neighbours whose views
// draw from this context (prepare, arena candidates, proof card, usage
// profile, Nivalune, readiness, passport) are found through the feature
// table, since importing them would close a circle. Build it once per
// drawing and hand it down; every build reads the stored benchmark history
// again.
import { RUNTIME_DRIVER_MATRIX, state } from "../bootstrap.js";
import { featureFunction } from "../feature-functions.js";
import { machineContext } from "./context.js";
import { pageStore } from "../page-store.js";
import { isOllamaModelInstalled, isOllamaModelInstalledInScan, isOllamaModelInstalling } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { localChatOutput } from "../chat/chat-text.js";
import { activationFunnelSnapshot } from "../beta/funnel-view.js";
import { accountLink } from "../account/account-link.js";
import { readinessProof } from "../readiness/readiness-proof.js";

function readHistory() {
  const history = readBenchmarkHistory();
  return Array.isArray(history) ? history : [];
}

function neighbours() {
  /** @type {Record<string, Function>} */
  const found = {
    isInstalled: (ref) => isOllamaModelInstalled(state, ref),
    isInstalledInScan: (ref) => isOllamaModelInstalledInScan(state, ref),
    isInstalling: (ref) => isOllamaModelInstalling(state, ref),
    hasSuccessfulBenchmark: (ref) => successfulBenchmarkFor(state.benchmark, readBenchmarkHistory(), ref) !== null,
    benchmarkTimeLimitSeconds: (ref) => benchmarkTimeoutSeconds(state, ref),
  };
  const bind = (key, name, wrap = (fn) => fn) => {
    const fn = featureFunction(name);
    if (fn) found[key] = wrap(fn);
  };
  bind("runtimeReadiness", "runtimeReadinessState");
  bind("arenaInstalledCandidates", "arenaInstalledCandidates", (fn) => () => fn() || []);
  bind("flowSource", "prepareFlowState", (fn) => () => {
    const flow = fn();
    if (!flow || typeof flow !== "object") return null;
    const flags = flow.flags && typeof flow.flags === "object" ? flow.flags : flow;
    return {
      scanned: Boolean(flags.scanned),
      ollamaReady: Boolean(flags.ollamaReady),
      testModel: typeof flow.testModel === "string" && flow.testModel ? flow.testModel : "qwen3:0.6b",
      testModelInstalled: Boolean(flags.modelReady),
      testBenchmarked: Boolean(flags.benchmarkReady),
      arenaDone: Boolean(flags.arenaReady),
      reportGenerated: Boolean(flags.reportReady),
    };
  });
  bind("proofCardFor", "proofCardForBenchmark");
  return found;
}

export function currentMachineContext() {
  const profileFn = featureFunction("currentUsageProfile");
  const nivalune = featureFunction("currentNivaluneResult");
  const report = featureFunction("readinessReport");
  const passportSummary = featureFunction("capabilityPassportSummary");
  return machineContext({
    scan: state.scan,
    compatibility: state.compatibility,
    analysisError: state.analysisError,
    compatibilityError: state.compatibilityError,
    benchmark: state.benchmark,
    history: readHistory(),
    optimisticInstalled: state.optimisticInstalledModels,
    installing: state.installingModels,
    twinRun: pageStore.slice("upgradeDigitalTwinRun").get(),
    profile: profileFn ? profileFn() : undefined,
    contentSignals: pageStore.slice("contentSignals").get(),
    manifest: pageStore.slice("desktopManifest").get(),
    release: pageStore.slice("release").get(),
    syncedMachineId: accountLink().machineId,
    matrix: RUNTIME_DRIVER_MATRIX,
    neighbours: {
      ...neighbours(),
      keptProof: readinessProof()
        ? { fingerprint: readinessProof().benchmarkFingerprint, copied: readinessProof().copied, shared: readinessProof().shared }
        : null,
      readinessReportSource: report ? () => report() : undefined,
      passportSummarySource: passportSummary ? () => passportSummary() : undefined,
      lastArenaRun: readLastArenaRun(),
      nivaluneResult: nivalune ? nivalune() : null,
      chatResult: pageStore.slice("chatResult").get(),
      localChatOutput: pageStore.slice("chatResult").get() ? localChatOutput(pageStore.slice("chatResult").get()) : "",
      lastShareReportUrl: accountLink().shareReportUrl,
      recommendationRun: pageStore.slice("recommendationRun").get(),
      activationFunnel: activationFunnelSnapshot() ?? null,
    },
  });
}
