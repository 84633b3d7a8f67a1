// @ts-check
// Scripted recommendation run on the demo machine: two candidates answer the
// profile's micro-test, one right and one with a flawed usage answer, both
// judged by the engine's own proof. Called on the hook object, whose demo
// state it runs first.
import { els } from "../shell/elements.js";
import { demoBenchmark } from "./demo-fixtures.js";
import { readScan, restoreScan } from "../machine/machine-slices.js";
import { currentMachineContext } from "../machine/current-context.js";
import { fieldTestMachineEntry } from "../field-test/field-test.js";
import { selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { showKeptBenchmark } from "../benchmark/current-benchmark.js";
import { readinessReport } from "../readiness/report-sources.js";
import { premiumReportHtml } from "../readiness/print-view.js";
import { drelmontReadiness } from "../passport/drelmont-view.js";
import { fillNoteWithMemory } from "../local-exports/memory-view.js";
import { recommendationAnsweredEntry, recommendationRun } from "../recommendation/recommendation-text.js";
import {
  applyUsageProfile,
  demoRecommendationOutput,
  recommendationDecision,
  recommendationEnginePrompt,
  recommendationReportSnapshot,
  writeRecommendationRun,
} from "../recommendation/recommendation-view.js";
import { readMemoryMarkdown } from "../local-exports/memory-note-state.js";

const CANDIDATES = ["qwen3:latest", "hermes3:8b"];

// The second candidate gets the base questions right but not the usage one:
// for code, a sample that subtracts instead of adding.
function flawedOutput(profileKey) {
  const answer = JSON.parse(demoRecommendationOutput(profileKey));
  answer.usage = profileKey === "code" ? "function add(a,b){return a - b;}" : "réponse partielle";
  return JSON.stringify(answer);
}

function answered(model, measured, output, profileKey, prompt, resources) {
  return recommendationAnsweredEntry({ ...demoBenchmark(model), ...measured, prompt, output_preview: output }, profileKey, resources);
}

// The run judged for another machine: the scan's key differs for the time of
// the read only.
function snapshotForOtherMachine() {
  const scan = readScan();
  restoreScan({ ...scan, machine_key: "different-machine" });
  try {
    return recommendationReportSnapshot();
  } finally {
    restoreScan(scan);
  }
}

export function applyRecommendationEngineState(profileKey = "code") {
  this.applyDemoState();
  const profile = applyUsageProfile(profileKey);
  const prompt = recommendationEnginePrompt(profileKey);
  const scan = readScan();
  const resources = {
    storage_label: "4-6 Go",
    storage_free_gb: 420,
    vram_required_q4_gb: 5,
    machine_vram_gb: scan.vram_gb,
    machine_ram_gb: scan.ram_gb,
    fit: "GPU compatible en Q4 estimé",
  };
  const qwen = answered(CANDIDATES[0], { estimated_tokens_per_second: 37.5, elapsed_ms: 1880 }, demoRecommendationOutput(profileKey), profileKey, prompt, resources);
  const hermes = answered(CANDIDATES[1], { estimated_tokens_per_second: 28.4, elapsed_ms: 2500 }, flawedOutput(profileKey), profileKey, prompt, resources);
  writeBenchmarkHistory([qwen, hermes]);
  const run = {
    ...recommendationRun({ profileKey: profile.key, prompt, candidates: CANDIDATES.map((ref) => ({ ref })), scan, results: [qwen, hermes], now: Date.now() }),
    id: "recommendation-test-harness",
  };
  writeRecommendationRun(run);
  showKeptBenchmark(qwen);
  fillNoteWithMemory();
  // The panels follow the run, the benchmark and the scan written above.
  const staleRecommendation = snapshotForOtherMachine();
  const report = readinessReport();
  return {
    prepare: els.prepareBox?.textContent ?? "",
    readiness: els.readinessBox?.textContent ?? "",
    report,
    markdown: readMemoryMarkdown(),
    pdf: premiumReportHtml(report),
    bridge: drelmontReadiness(),
    field: fieldTestMachineEntry(currentMachineContext(), selectedFieldTestProfile()),
    decision: recommendationDecision(run),
    staleRecommendation,
  };
}
