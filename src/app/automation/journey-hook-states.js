// @ts-check
// Scripted states of the guided journey: a measured machine whose next step
// is the prompt tool or the report, and a failed GPU test followed by its
// CPU retry. The retry is called on the hook object, whose failure state it
// runs first.
import { els } from "../shell/elements.js";
import { demoBenchmark, demoChat, demoCompatibility, demoScan } from "./demo-fixtures.js";
import { renderCompatibility, renderScan, primaryAction } from "../machine-panel/render-pass.js";
import { demoHermesResult, DEMO_ARENA_PROMPT } from "./machine-demo-state.js";
import { machineSummary } from "../machine/machine-summary.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { adoptBenchmarks } from "../benchmark/benchmark-history-view.js";
import { writeLastArenaRun } from "../arena/arena-run-store.js";
import { clearNivalune } from "../nivalune/nivalune-view.js";
import { showEmptyLocalChat } from "../chat/chat-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { prepareFlowState, runtimeReadinessState } from "../journey/prepare-view.js";
import { recordInstalledSinceScan } from "../runtime/model-installs.js";
import { isOllamaModelInstalled, isOllamaModelInstalledInScan } from "../ollama/model-refs.js";
import { forgetChatAnswer, recordChatAnswer } from "../chat/chat-result.js";
import { clearNote, fillNoteWithReport } from "../local-exports/memory-note-state.js";
import { modelFacts } from "../page-facts.js";
import { readScan } from "../machine/machine-slices.js";
import { pageStore } from "../page-store.js";

const STARTER = "qwen3:0.6b";
const CUDA_ERROR = "CUDA error: the provided PTX was compiled with an unsupported toolchain.";

function showDemoMachine(scan = demoScan()) {
  renderScan(scan);
  renderCompatibility(demoCompatibility());
}


function isDisplayed(element) {
  return Boolean(element) && getComputedStyle(element).display !== "none" && element.getClientRects().length > 0;
}

// Class names of the measuring and prompt tools the page shows now.
function visibleTools() {
  return [els.benchmarkPanel, els.nivalunePanel, els.chatPanel].filter(isDisplayed).map((panel) => panel.className);
}

// Each state writes its slices in one batch: the journey's panels, the
// readiness, arena, connector and field panels and the primary action follow
// them and redraw once, from the whole state.
export function applyNivaluneNeededState() {
  pageStore.batch(() => {
    showDemoMachine();
    const qwen = demoBenchmark(STARTER);
    adoptBenchmarks(qwen, [qwen]);
    forgetChatAnswer();
    writeLastArenaRun(null);
    if (els.nivaluneInput) els.nivaluneInput.value = "";
    clearNivalune();
    showEmptyLocalChat();
  });
  return { action: primaryAction(), visibleTools: visibleTools() };
}

export function applyReportNeededState() {
  pageStore.batch(() => {
    showDemoMachine();
    const qwen = demoBenchmark(STARTER);
    adoptBenchmarks(qwen, [qwen, demoHermesResult()]);
    recordChatAnswer(demoChat("hermes3:8b", "Résume cette machine pour Obsidian."));
    writeLastArenaRun({ id: "arena-report-harness", created_at_ms: Date.now(), prompt: DEMO_ARENA_PROMPT, machine: machineSummary(readScan()), results: [qwen, demoHermesResult()] });
    clearNote();
  });
  return { action: primaryAction(), reportReady: prepareFlowState().flags.reportReady, readinessVisible: isDisplayed(els.readinessPanel) };
}

function failedStarterRun() {
  /** @type {Record<string, any>} */
  const result = { ...demoBenchmark(STARTER), success: false, estimated_tokens_per_second: 0, output_preview: "", execution_mode: "auto", error: CUDA_ERROR };
  delete result.proof_card_v1;
  return result;
}

function cpuStarterRun() {
  return {
    ...demoBenchmark(STARTER),
    estimated_tokens_per_second: 5.4,
    elapsed_ms: 6200,
    total_duration_ms: 6200,
    execution_mode: "cpu",
    runtime_processor: "cpu",
    runtime_gpu_offload_percent: 0,
    runtime_vram_bytes: 0,
  };
}

export function applyCudaFailureState() {
  const scan = demoScan();
  scan.installed_models = scan.installed_models.filter((model) => `${model.model_name}:${model.model_tag}` !== STARTER);
  scan.installed_models.push({ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" });
  const failed = failedStarterRun();
  pageStore.batch(() => {
    showDemoMachine(scan);
    adoptBenchmarks(failed, [failed]);
  });
  return {
    action: primaryAction(),
    runtime: runtimeReadinessState(STARTER),
    cpuRetryVisible: Boolean(document.querySelector("[data-retry-benchmark-cpu]")),
    proof: els.quickProofText?.textContent ?? "",
  };
}

export function applyCpuFallbackSuccessState() {
  const previous = this.applyCudaFailureState();
  const cpu = cpuStarterRun();
  const failure = readCurrentBenchmark();
  adoptBenchmarks(cpu, [cpu, failure]);
  return { previous, action: primaryAction(), runtime: runtimeReadinessState(STARTER), report: readinessReport() };
}

// A machine whose starter model was just pulled: the scan does not list it
// yet, the page remembers the install, and its one-day-old result stands.
export function applyComputerUseRegressionState() {
  const scan = demoScan();
  Object.assign(scan, { cpu_name: "AMD Ryzen 7 7800X3D 8-Core Processor", gpu_name: "NVIDIA GeForce RTX 4080 SUPER", vram_gb: 16, ram_gb: 64 });
  scan.raw_scan.gpu_probe = { ...scan.raw_scan.gpu_probe, name: scan.gpu_name, vram_gb: 16 };
  scan.installed_models = scan.installed_models.filter((model) => `${model.model_name}:${model.model_tag}` !== STARTER);
  const dayAgo = Date.now() - 24 * 60 * 60 * 1000;
  const result = { ...demoBenchmark(STARTER), estimated_tokens_per_second: 394.2, elapsed_ms: 820, total_duration_ms: 820, created_at_ms: dayAgo };
  pageStore.batch(() => {
    showDemoMachine(scan);
    recordInstalledSinceScan([STARTER]);
    adoptBenchmarks(result, [result]);
    fillNoteWithReport("", 0);
  });
  return {
    modelInstalled: isOllamaModelInstalled(modelFacts(), STARTER),
    modelInstalledInScan: isOllamaModelInstalledInScan(modelFacts(), STARTER),
    firstTest: els.firstTestBox?.textContent ?? "",
    action: primaryAction(),
    reportReady: prepareFlowState().flags.reportReady,
  };
}
