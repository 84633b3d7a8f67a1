// @ts-check
// The machine context of the live page: the page state the machine views
// read, and the answers of neighbouring features. Some neighbours draw their
// own answers from this context (the prepare flow, the arena candidates, the
// runtime readiness, the proof card, the readiness report and the passport
// summary): importing them would close a circle, so the composition hands
// them in once, before anything draws. The slices it reads from the floors
// above (the benchmark, arena, chat, prompt, recommendation, account, beta
// and release features) and the twin run are handed in the same way, by
// provideContextReadings. Build the context once per drawing and
// hand it down; every build reads the stored benchmark history again.
import { RUNTIME_DRIVER_MATRIX } from "../bootstrap.js";
import { machineContext } from "./context.js";
import { modelFacts } from "../page-facts.js";
import { isOllamaModelInstalled, isOllamaModelInstalledInScan, isOllamaModelInstalling } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { readAnalysisError, readCompatibility, readCompatibilityError, readScan } from "./machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("machine/current-context", [
  "accountLink",
  "readLastArenaRun",
  "readBenchmarkHistory",
  "successfulBenchmarkFor",
  "readCurrentBenchmark",
  "activationFunnelSnapshot",
  "readChatResult",
  "localChatOutput",
  "currentNivaluneResult",
  "readinessProof",
  "readContentSignals",
  "readDesktopManifest",
  "readRelease",
  "currentUsageProfile",
  "readRecommendationRun",
  "readModelInstalls",
  "readUpgradeDigitalTwinRun",
]);
const above = handIns.use;
export const provideContextReadings = handIns.provide;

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
  const history = above.readBenchmarkHistory();
  return Array.isArray(history) ? history : [];
}

function neighbours() {
  /** @type {Record<string, Function>} */
  const found = {
    isInstalled: (ref) => isOllamaModelInstalled(modelFacts(), ref),
    isInstalledInScan: (ref) => isOllamaModelInstalledInScan(modelFacts(), ref),
    isInstalling: (ref) => isOllamaModelInstalling(modelFacts(), ref),
    hasSuccessfulBenchmark: (ref) => above.successfulBenchmarkFor(above.readCurrentBenchmark(), above.readBenchmarkHistory(), ref) !== null,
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
        ollamaStopped: Boolean(flags.ollamaStopped),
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
  const installs = above.readModelInstalls();
  const chatResult = above.readChatResult();
  return machineContext({
    scan: readScan(),
    compatibility: readCompatibility(),
    analysisError: readAnalysisError(),
    compatibilityError: readCompatibilityError(),
    benchmark: above.readCurrentBenchmark(),
    history: readHistory(),
    optimisticInstalled: installs.optimistic,
    installing: installs.installing,
    twinRun: above.readUpgradeDigitalTwinRun(),
    profile: above.currentUsageProfile(),
    contentSignals: above.readContentSignals(),
    manifest: above.readDesktopManifest(),
    release: above.readRelease(),
    syncedMachineId: above.accountLink().machineId,
    matrix: RUNTIME_DRIVER_MATRIX,
    neighbours: {
      ...neighbours(),
      keptProof: above.readinessProof()
        ? { fingerprint: above.readinessProof().benchmarkFingerprint, copied: above.readinessProof().copied, shared: above.readinessProof().shared }
        : null,
      readinessReportSource: readinessReport ? () => readinessReport() : undefined,
      passportSummarySource: capabilityPassportSummary ? () => capabilityPassportSummary() : undefined,
      lastArenaRun: above.readLastArenaRun(),
      nivaluneResult: above.currentNivaluneResult(),
      chatResult,
      localChatOutput: chatResult ? above.localChatOutput(chatResult) : "",
      lastShareReportUrl: above.accountLink().shareReportUrl,
      recommendationRun: above.readRecommendationRun(),
      activationFunnel: above.activationFunnelSnapshot() ?? null,
    },
  });
}
