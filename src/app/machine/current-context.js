// @ts-check
// The machine context of the live page: the page state the machine views
// read, and the answers of neighbouring features. Some neighbours draw their
// own answers from this context (the prepare flow, the arena candidates, the
// runtime readiness, the proof card, the readiness report and the passport
// summary): importing them would close a circle, so the composition hands
// them in once, before anything draws. Build the context once per drawing and
// hand it down; every build reads the stored benchmark history again.
import { RUNTIME_DRIVER_MATRIX } from "../bootstrap.js";
import { machineContext } from "./context.js";
import { pageStore } from "../page-store.js";
import { modelFacts } from "../page-facts.js";
import { isOllamaModelInstalled, isOllamaModelInstalledInScan, isOllamaModelInstalling } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { localChatOutput } from "../chat/chat-text.js";
import { activationFunnelSnapshot } from "../beta/funnel-view.js";
import { accountLink } from "../account/account-link.js";
import { readinessProof } from "../readiness/readiness-proof.js";
import { currentUsageProfile } from "../recommendation/usage-profile.js";
import { currentNivaluneResult } from "../nivalune/nivalune-result.js";

/**
 * @typedef {{
 *   runtimeReadinessState?: (model?: string) => unknown,
 *   arenaInstalledCandidates?: () => unknown[],
 *   prepareFlowState?: () => any,
 *   proofCardForBenchmark?: (benchmark?: unknown) => unknown,
 *   readinessReport?: () => unknown,
 *   capabilityPassportSummary?: () => unknown,
 * }} ContextNeighbours
 */

/** @type {ContextNeighbours} */
let handed = {};

/**
 * The neighbours drawn from the machine context, handed in by the composition.
 * @param {ContextNeighbours} given
 */
export function provideContextNeighbours(given) {
  handed = { ...given };
}

function readHistory() {
  const history = readBenchmarkHistory();
  return Array.isArray(history) ? history : [];
}

function neighbours() {
  /** @type {Record<string, Function>} */
  const found = {
    isInstalled: (ref) => isOllamaModelInstalled(modelFacts(), ref),
    isInstalledInScan: (ref) => isOllamaModelInstalledInScan(modelFacts(), ref),
    isInstalling: (ref) => isOllamaModelInstalling(modelFacts(), ref),
    hasSuccessfulBenchmark: (ref) => successfulBenchmarkFor(pageStore.slice("currentBenchmark").get(), readBenchmarkHistory(), ref) !== null,
    benchmarkTimeLimitSeconds: (ref) => benchmarkTimeoutSeconds(modelFacts(), ref),
  };
  const { runtimeReadinessState, arenaInstalledCandidates, prepareFlowState, proofCardForBenchmark } = handed;
  if (runtimeReadinessState) found.runtimeReadiness = runtimeReadinessState;
  if (arenaInstalledCandidates) found.arenaInstalledCandidates = () => arenaInstalledCandidates() || [];
  if (prepareFlowState) {
    found.flowSource = () => {
      const flow = prepareFlowState();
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
    };
  }
  if (proofCardForBenchmark) found.proofCardFor = proofCardForBenchmark;
  return found;
}

export function currentMachineContext() {
  const { readinessReport, capabilityPassportSummary } = handed;
  const installs = pageStore.slice("modelInstalls").get();
  const chatResult = pageStore.slice("chatResult").get();
  return machineContext({
    scan: pageStore.slice("scan").get(),
    compatibility: pageStore.slice("compatibility").get(),
    analysisError: pageStore.slice("analysisError").get(),
    compatibilityError: pageStore.slice("compatibilityError").get(),
    benchmark: pageStore.slice("currentBenchmark").get(),
    history: readHistory(),
    optimisticInstalled: installs.optimistic,
    installing: installs.installing,
    twinRun: pageStore.slice("upgradeDigitalTwinRun").get(),
    profile: currentUsageProfile(),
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
      readinessReportSource: readinessReport ? () => readinessReport() : undefined,
      passportSummarySource: capabilityPassportSummary ? () => capabilityPassportSummary() : undefined,
      lastArenaRun: readLastArenaRun(),
      nivaluneResult: currentNivaluneResult(),
      chatResult,
      localChatOutput: chatResult ? localChatOutput(chatResult) : "",
      lastShareReportUrl: accountLink().shareReportUrl,
      recommendationRun: pageStore.slice("recommendationRun").get(),
      activationFunnel: activationFunnelSnapshot() ?? null,
    },
  });
}
