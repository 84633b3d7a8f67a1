// @ts-check
// The machine context of the live page: the page state the machine views
// read, and the answers of neighbouring features through the feature table
// (the context's own defaults stand in for a feature not built yet). Build
// it once per drawing and hand it down; every build reads the stored
// benchmark history again.
import { RUNTIME_DRIVER_MATRIX, state } from "../bootstrap.js";
import { callFeature, featureFunction } from "../feature-functions.js";
import { pageVars } from "../shell/page-vars.js";
import { machineContext } from "./context.js";
import { pageStore } from "../page-store.js";

// The benchmark history belongs to the model views; without them there is none.
function readHistory() {
  const history = callFeature("readBenchmarkHistory");
  return Array.isArray(history) ? history : [];
}

function neighbours() {
  const found = {};
  const bind = (key, name, wrap = (fn) => fn) => {
    const fn = featureFunction(name);
    if (fn) found[key] = wrap(fn);
  };
  bind("isInstalled", "isOllamaModelInstalled");
  bind("isInstalledInScan", "isOllamaModelInstalledInScan");
  bind("isInstalling", "isOllamaModelInstalling");
  bind("hasSuccessfulBenchmark", "hasSuccessfulBenchmarkFor");
  bind("runtimeReadiness", "runtimeReadinessState");
  bind("benchmarkTimeLimitSeconds", "benchmarkTimeoutSeconds");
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
  const lastArena = featureFunction("readLastArenaRun");
  const nivalune = featureFunction("currentNivaluneResult");
  const chatOutput = featureFunction("localChatOutput");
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
    twinRun: state.upgradeDigitalTwinRun,
    profile: profileFn ? profileFn() : undefined,
    contentSignals: pageStore.slice("contentSignals").get(),
    manifest: state.desktopManifest,
    release: state.release,
    syncedMachineId: pageVars.lastSyncedMachineId,
    matrix: RUNTIME_DRIVER_MATRIX,
    neighbours: {
      ...neighbours(),
      keptProof: pageVars.readinessProof
        ? { fingerprint: pageVars.readinessProof.benchmarkFingerprint, copied: pageVars.readinessProof.copied, shared: pageVars.readinessProof.shared }
        : null,
      readinessReportSource: report ? () => report() : undefined,
      passportSummarySource: passportSummary ? () => passportSummary() : undefined,
      lastArenaRun: lastArena ? lastArena() : null,
      nivaluneResult: nivalune ? nivalune() : null,
      chatResult: state.chatResult,
      localChatOutput: chatOutput && state.chatResult ? chatOutput(state.chatResult) : "",
      lastShareReportUrl: pageVars.lastShareReportUrl,
      recommendationRun: pageStore.slice("recommendationRun").get(),
      activationFunnel: callFeature("activationFunnelSnapshot") ?? null,
    },
  });
}
