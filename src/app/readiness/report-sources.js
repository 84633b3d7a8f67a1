// @ts-check
// What the readiness report and the passport's source revision read from the
// live page. A neighbour's missing answer (undefined) counts as absent
// (null), so the report's members are always there.

import { fallbackVerdict, gbText, gpuDisplayLabel, memoryDisplayLabel, ollamaRuntimeLabel } from "../machine/scan-facts.js";
import { buildBuyingLinks, compatibleEntries, effectiveUpgrades, modelLine, modelTitle, verdictOf } from "../verdict/verdict.js";
import { currentMachineContext } from "../machine/current-context.js";
import { actionableOllamaRef, ollamaRuntimeCommandLabel } from "../ollama/model-scan-facts.js";
import { buildReadinessReport, readinessArenaRecord } from "./report.js";
import { isObject, textOf } from "../shell/values.js";
import { isOllamaModelInstalled } from "../ollama/model-refs.js";
import { arenaDisplayScore, arenaWinners } from "../arena/arena-scoring.js";
import { digitalTwinSummary, hardwareDoctorSnapshot, journeyProofBenchmark } from "../machine-panel/machine-now.js";
import { releaseProof } from "../release/release-view.js";
import { currentNivaluneResult } from "../nivalune/nivalune-view.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { modelFacts } from "../page-facts.js";
import { installSafetyPreflightSummary } from "../runtime/install-preflight.js";
import { modelInfo } from "../ollama/model-info.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { arenaInstalledCandidates } from "../arena/arena-candidates.js";
import { capabilityPassportSummary } from "./passport-currency.js";
import { currentUsageProfile, recommendationReportSnapshot, usageProfileModelRef, usageProfilePack } from "../recommendation/recommendation-view.js";
import { flightRecorderSummary } from "../flight-recorder/flight-recorder-view.js";
import { modelAutopilotSnapshot } from "../autopilot/autopilot-view.js";
import { privateWorkloadPackSummary } from "../private-tests/private-workload-view.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readInstallSafetyPreflight } from "../runtime/model-installs.js";
import { imageSummaries } from "./image-summaries.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("readiness/report-sources", [
  "accountLink",
  "prepareFlowState",
  "runtimeReadinessState",
  "currentBridgeSummary",
  "bottleneckForBenchmark",
  "measuredDecisionForBenchmark",
  "proofCardDraft",
]);
const above = handIns.use;
export const provideReportSourcesNeighbours = handIns.provide;

const absent = (value) => (value === undefined ? null : value);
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
  const profile = absent(currentUsageProfile());
  if (!isObject(profile)) return null;
  const pack = rec(absent(usageProfilePack(profile.key)));
  return {
    key: profile.key,
    label: profile.label,
    detail: profile.detail,
    recommended_model: textOf(absent(usageProfileModelRef(profile.key))),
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
  const facts = modelFacts();
  return readinessArenaRecord(run, arenaWinners(run.results, facts), (entry, profile) => arenaDisplayScore(entry, profile, facts));
}

function reportModels(ctx, facts) {
  return compatibleEntries(verdictOf(facts.compatibility))
    .slice(0, 5)
    .map((entry) => {
      const ref = actionableOllamaRef(facts, entry);
      return {
        title: modelTitle(entry),
        command: ref ? `${ollamaRuntimeCommandLabel(facts, ref)} run ${ref}` : "",
        reason: modelLine(entry, ctx),
      };
    });
}

function reportBenchmark(testModel) {
  const journey = absent(journeyProofBenchmark());
  if (isObject(journey?.result)) return journey.result;
  const latest = absent(successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), testModel));
  return isObject(latest) ? latest : null;
}

export function readinessSources() {
  const flow = rec(absent(above.prepareFlowState()));
  const flags = isObject(flow.flags) ? flow.flags : flow;
  const testModel = textOf(flow.testModel) || "qwen3:0.6b";
  const facts = modelFacts();
  const scan = isObject(facts.scan) ? facts.scan : null;
  const ctx = currentMachineContext();
  const benchmark = reportBenchmark(testModel);
  const explainer = benchmark || scan ? rec(absent(above.bottleneckForBenchmark(benchmark))) : {};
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
    compatibility: facts.compatibility,
    runtime: absent(above.runtimeReadinessState(testModel)),
    fallbackVerdict: scan ? textOf(fallbackVerdict(scan)) : "",
    machineLabels: {
      ram: gbText(scan?.ram_gb),
      gpu: gpuDisplayLabel(scan),
      vram: memoryDisplayLabel(scan),
      ollama: ollamaRuntimeLabel(scan),
    },
    doctor: scan ? absent(hardwareDoctorSnapshot()) : null,
    image: imageSummaries(),
    benchmark,
    benchmarkModelInstalled: Boolean(benchmark && isOllamaModelInstalled(facts, benchmark.model)),
    explainer,
    decision: benchmark ? absent(above.measuredDecisionForBenchmark(benchmark, explainer)) : null,
    card: benchmark ? absent(above.proofCardDraft(benchmark, explainer)) : null,
    flightRecorder: absent(flightRecorderSummary()),
    twin,
    purchasesSuppressed: twin?.decision?.key === "no_buy",
    passportSummary: absent(capabilityPassportSummary()),
    bridge: absent(above.currentBridgeSummary()),
    preflight: absent(installSafetyPreflightSummary({ scan: facts.scan, installSafetyPreflight: readInstallSafetyPreflight() })),
    autopilot: absent(modelAutopilotSnapshot()),
    recommendedInfo: recommended.ref ? absent(modelInfo(facts, recommended.ref)) : null,
    nivalune: absent(currentNivaluneResult()),
    arena: arenaRecord(),
    recommendation: absent(recommendationReportSnapshot()),
    privateWorkload: absent(privateWorkloadPackSummary()),
    models: reportModels(ctx, facts),
    upgrades: Array.isArray(upgrades) ? upgrades : [],
    buyingLinks: buildBuyingLinks(ctx, Array.isArray(upgrades) ? upgrades : []),
    accountReady: Boolean(above.accountLink().machineId),
    shareUrl: above.accountLink().shareReportUrl,
    arenaCandidates: arenaInstalledCandidates().length,
  };
}

export function readinessReport() {
  return buildReadinessReport(readinessSources());
}
