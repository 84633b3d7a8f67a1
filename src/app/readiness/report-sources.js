// @ts-check
// What the readiness report and the passport's source revision read from the
// live page. A neighbour's missing answer (undefined) counts as absent
// (null), so the report's members are always there.

import { state } from "../bootstrap.js";
import { callFeature } from "../feature-functions.js";
import { fallbackVerdict, gbText, gpuDisplayLabel, memoryDisplayLabel, ollamaRuntimeLabel } from "../machine/scan-facts.js";
import { buildBuyingLinks, compatibleEntries, effectiveUpgrades, modelLine, modelTitle, verdictOf } from "../verdict/verdict.js";
import { currentMachineContext } from "../machine/current-context.js";
import { actionableOllamaRef, ollamaRuntimeCommandLabel } from "../ollama/model-scan-facts.js";
import { buildReadinessReport, readinessArenaRecord } from "./report.js";
import { isObject, textOf } from "../shell/values.js";
import { isOllamaModelInstalled } from "../ollama/model-refs.js";
import { arenaDisplayScore, arenaWinners } from "../arena/arena-scoring.js";
import { digitalTwinSummary, hardwareDoctorSnapshot, journeyProofBenchmark } from "../machine/machine-now.js";
import { releaseProof } from "../release/release-view.js";
import { imageModelLibraryReportSnapshot } from "../image/library-view.js";
import { currentNivaluneResult } from "../nivalune/nivalune-view.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { pageStore } from "../page-store.js";
import { imageReadinessSummary } from "../image/readiness-text.js";
import { imageRuntimeProbeSummary } from "../image/probe-text.js";
import { imageBenchmarkRunSummary } from "../image/image-benchmark-text.js";
import { currentBridgeSummary } from "../mcp/bridge-summary.js";
import { installSafetyPreflightSummary } from "../runtime/install-preflight.js";
import { modelInfo } from "../ollama/model-info.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { arenaInstalledCandidates } from "../arena/arena-candidates.js";
import { accountLink } from "../account/account-link.js";

const recommendationRun = pageStore.slice("recommendationRun");
const absent = (value) => (value === undefined ? null : value);
const ask = (name, ...args) => absent(callFeature(name, ...args));
const rec = (value) => (isObject(value) ? value : {});

// The digital twin summary in its documented shape: the machine views answer
// a flat record (decision key, label, status and confidence side by side).
export function twinSummaryRecord(summary) {
  if (!isObject(summary)) return null;
  if (isObject(summary.decision)) return summary;
  return {
    ...summary,
    decision: { key: textOf(summary.decision), label: textOf(summary.label) },
    compatibility: isObject(summary.compatibility)
      ? summary.compatibility
      : { status: textOf(summary.compatibility), confidence: textOf(summary.confidence) },
  };
}

function usageProfile() {
  const profile = ask("currentUsageProfile");
  if (!isObject(profile)) return null;
  const pack = rec(ask("usageProfilePack", profile.key));
  return {
    key: profile.key,
    label: profile.label,
    detail: profile.detail,
    recommended_model: textOf(ask("usageProfileModelRef", profile.key)),
    arena_profile: profile.arena,
    // The pack names its test by key where no label is given.
    benchmark_test: isObject(pack.test) ? pack.test.label : pack.test,
    context: pack.context ?? null,
    quantization: pack.quantization,
  };
}

function arenaRecord() {
  const run = absent(readLastArenaRun());
  if (!isObject(run)) return null;
  return readinessArenaRecord(run, arenaWinners(run.results, state), (entry, profile) => arenaDisplayScore(entry, profile, state));
}

function reportModels(ctx) {
  return compatibleEntries(verdictOf(state.compatibility))
    .slice(0, 5)
    .map((entry) => {
      const ref = actionableOllamaRef(state, entry);
      return {
        title: modelTitle(entry),
        command: ref ? `${ollamaRuntimeCommandLabel(state, ref)} run ${ref}` : "",
        reason: modelLine(entry, ctx),
      };
    });
}

function reportBenchmark(testModel) {
  const journey = absent(journeyProofBenchmark());
  if (isObject(journey?.result)) return journey.result;
  const latest = absent(successfulBenchmarkFor(state.benchmark, readBenchmarkHistory(), testModel));
  return isObject(latest) ? latest : null;
}

export function readinessSources() {
  const flow = rec(ask("prepareFlowState"));
  const flags = isObject(flow.flags) ? flow.flags : flow;
  const testModel = textOf(flow.testModel) || "qwen3:0.6b";
  const scan = isObject(state.scan) ? state.scan : null;
  const ctx = currentMachineContext();
  const benchmark = reportBenchmark(testModel);
  const explainer = benchmark || scan ? rec(ask("bottleneckForBenchmark", benchmark)) : {};
  const twin = twinSummaryRecord(absent(digitalTwinSummary()));
  const recommended = rec(flow.recommended);
  const upgrades = absent(effectiveUpgrades(currentMachineContext()));
  return {
    now: Date.now(),
    flow: {
      flags,
      status: flow.status,
      testModel,
      recommended: { ...recommended, measured: recommended.measured ?? recommended.benchmarked },
    },
    release: absent(releaseProof()),
    scan,
    usageProfile: usageProfile(),
    compatibility: state.compatibility,
    runtime: ask("runtimeReadinessState", testModel),
    fallbackVerdict: scan ? textOf(fallbackVerdict(scan)) : "",
    machineLabels: {
      ram: gbText(scan?.ram_gb),
      gpu: gpuDisplayLabel(scan),
      vram: memoryDisplayLabel(scan),
      ollama: ollamaRuntimeLabel(scan),
    },
    doctor: scan ? absent(hardwareDoctorSnapshot()) : null,
    image: {
      readiness: absent(imageReadinessSummary(state.imageReadiness)),
      probe: absent(imageRuntimeProbeSummary(state.imageRuntimeProbe)),
      benchmark: absent(imageBenchmarkRunSummary(state.imageBenchmarkRun)),
      library: absent(imageModelLibraryReportSnapshot()),
    },
    benchmark,
    benchmarkModelInstalled: Boolean(benchmark && isOllamaModelInstalled(state, benchmark.model)),
    explainer,
    decision: benchmark ? ask("measuredDecisionForBenchmark", benchmark, explainer) : null,
    card: benchmark ? ask("proofCardDraft", benchmark, explainer) : null,
    flightRecorder: ask("flightRecorderSummary"),
    twin,
    purchasesSuppressed: twin?.decision?.key === "no_buy",
    passportSummary: ask("capabilityPassportSummary"),
    bridge: absent(currentBridgeSummary()),
    preflight: absent(installSafetyPreflightSummary(state)),
    autopilot: ask("modelAutopilotSnapshot"),
    recommendedInfo: recommended.ref ? absent(modelInfo(state, recommended.ref)) : null,
    nivalune: absent(currentNivaluneResult()),
    arena: arenaRecord(),
    recommendation: ask("recommendationReportSnapshot"),
    privateWorkload: ask("privateWorkloadPackSummary"),
    models: reportModels(ctx),
    upgrades: Array.isArray(upgrades) ? upgrades : [],
    buyingLinks: buildBuyingLinks(ctx, Array.isArray(upgrades) ? upgrades : []),
    accountReady: Boolean(accountLink().machineId),
    shareUrl: accountLink().shareReportUrl,
    arenaCandidates: arenaInstalledCandidates().length,
  };
}

export function readinessReport() {
  return buildReadinessReport(readinessSources());
}

// The latest benchmark of the source revision: the newest stored record,
// else the current result.
export function passportRevisionSources() {
  const history = absent(readBenchmarkHistory());
  const latest = Array.isArray(history) && isObject(history[0]) ? history[0] : isObject(state.benchmark) ? state.benchmark : {};
  return {
    scan: state.scan,
    release: absent(releaseProof()),
    latestBenchmark: latest,
    autopilot: ask("modelAutopilotSnapshot"),
    flightRecorder: ask("flightRecorderSummary"),
    twin: absent(digitalTwinSummary()),
    privateWorkload: ask("privateWorkloadPackSummary"),
    preflight: absent(installSafetyPreflightSummary(state)),
    imageReadiness: absent(imageReadinessSummary(state.imageReadiness)),
    imageProbe: absent(imageRuntimeProbeSummary(state.imageRuntimeProbe)),
    imageBenchmark: absent(imageBenchmarkRunSummary(state.imageBenchmarkRun)),
    imageLibrary: absent(imageModelLibraryReportSnapshot()),
    recommendationRun: isObject(recommendationRun.get()) ? recommendationRun.get() : null,
    arenaRun: absent(readLastArenaRun()),
  };
}
