// @ts-check
// The demo machine with everything a first session leaves behind: a scan, a
// verdict, two measured models, an arena run, an optimised prompt, a chat
// answer, a synced and shared proof and the memory note, each put where its
// feature keeps it and drawn by its own panel.
import { els } from "../shell/elements.js";
import { setDisabled } from "../shell/dom.js";
import { demoBenchmark, demoChat, demoCompatibility, demoScan, demoShareReport } from "./demo-fixtures.js";
import { showDemoImageReadiness } from "../image/readiness-flow.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { proofBenchmarkFingerprint } from "../machine-panel/machine-now.js";
import { wslRuntimeInfo } from "../machine/scan-facts.js";
import { machineSummary } from "../machine/machine-summary.js";
import { showKeptBenchmark } from "../benchmark/current-benchmark.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { writeRecommendationRun } from "../recommendation/recommendation-view.js";
import { writeLastArenaRun } from "../arena/arena-run-store.js";
import { showOptimizedPrompt } from "../nivalune/nivalune-view.js";
import { drelmontReadiness } from "../passport/drelmont-view.js";
import { fillNoteWithMemory } from "../local-exports/memory-view.js";
import { recordChatAnswer } from "../chat/chat-result.js";
import { readMemoryMarkdown } from "../local-exports/memory-note-state.js";
import { recordMachineSync, recordShareReport } from "../account/account-link.js";
import { recordMachineSaved, recordReportShared } from "../readiness/readiness-proof.js";
import { readScan } from "../machine/machine-slices.js";
import { pageStore } from "../page-store.js";

export const DEMO_ARENA_PROMPT = "Pourquoi la VRAM est importante pour un LLM local ?";

// The second demo model, slower than the first.
export function demoHermesResult() {
  return { ...demoBenchmark("hermes3:8b"), estimated_tokens_per_second: 28.4, elapsed_ms: 2500 };
}

const shown = (element) => element?.textContent ?? "";

export function applyDemoState() {
  writeRecommendationRun(null);
  renderScan(demoScan());
  const scan = readScan();
  showDemoImageReadiness(scan);
  renderCompatibility(demoCompatibility());

  // The session's results in one batch: the chat, the journey, the
  // readiness, arena, connector and field panels and the primary action
  // follow the benchmark, the run, the answer and the note, and redraw once
  // from all of them. The autopilot panel was drawn for this scan already,
  // when the scan dropped its run.
  pageStore.batch(() => {
    const qwen = demoBenchmark("qwen3:0.6b");
    const hermes = demoHermesResult();
    showKeptBenchmark(qwen);
    writeBenchmarkHistory([qwen, hermes]);
    writeLastArenaRun({ id: "arena-test-harness", created_at_ms: Date.now(), prompt: DEMO_ARENA_PROMPT, machine: machineSummary(scan), results: [qwen, hermes] });
    if (els.nivaluneInput) els.nivaluneInput.value = DEMO_ARENA_PROMPT;
    recordChatAnswer(demoChat("hermes3:8b", "Résume cette machine pour Obsidian."));
    recordMachineSync(1);
    recordShareReport(demoShareReport().absolute_url);
    recordMachineSaved(true);
    recordReportShared(proofBenchmarkFingerprint(qwen));
    fillNoteWithMemory();
    for (const button of [els.copyBtn, els.downloadBtn, els.vaultBtn]) setDisabled(button, false);
    showOptimizedPrompt(DEMO_ARENA_PROMPT);
  });
  return {
    quick: { action: shown(els.quickActionText), model: shown(els.quickModelText), proof: shown(els.quickProofText), upgrade: shown(els.quickUpgradeText) },
    memory: readMemoryMarkdown(),
    bridge: drelmontReadiness(),
    wsl: wslRuntimeInfo(scan),
  };
}
