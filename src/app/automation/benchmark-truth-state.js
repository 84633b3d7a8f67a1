// @ts-check
// Scripted benchmark state on a 16 GB machine whose models live in WSL: the
// preflight of a light and of a heavy model, then the heavy one's time-out
// and a light success drawn as the result and history. The runs are drawn
// only: the user's stored history stays as it was.
import { modelFacts } from "../page-facts.js";
import { els } from "../shell/elements.js";
import { demoBenchmark } from "./demo-fixtures.js";
import { rtx4080WslScan } from "./hook-scans.js";
import { renderScan } from "../machine-panel/render-pass.js";
import { clearAnalysisFailures } from "../machine/machine-slices.js";
import { bestBenchmarkByModel } from "../benchmark/benchmark-history-text.js";
import { renderBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { benchmarkOutcomeLabel, friendlyBenchmarkError } from "../benchmark/benchmark-text.js";
import { renderBenchmark } from "../benchmark/benchmark-view.js";
import { chooseBenchmarkModel } from "../benchmark/benchmark-model.js";
import { benchmarkPreflightSnapshot } from "../benchmark/preflight-card.js";

const SIMPLE = "hermes3:8b";
const HEAVY = "nous-hermes2-mixtral:8x7b";
// Another spelling of the same Hermes model, under its publisher's namespace.
const NAMESPACED_HERMES = "velquorin/nous-hermes2theta-llama3-8b:q4";

function preflightOf(model) {
  chooseBenchmarkModel(model);
  const snapshot = benchmarkPreflightSnapshot(modelFacts(), model);
  return {
    label: snapshot?.label ?? "",
    preflight: snapshot,
    text: els.benchmarkPreflight?.textContent ?? "",
    button: els.benchmarkBtn?.textContent ?? "",
  };
}

// A run stopped by the time limit has no /api/ps reading and no proof card:
// the demo result's placement and card do not belong to it.
const NOT_MEASURED_ON_TIMEOUT = ["proof_card_v1", "runtime_processor", "runtime_gpu_offload_percent", "runtime_vram_bytes", "runtime_model_size_bytes", "runtime_evidence_source"];

function heavyTimeout() {
  /** @type {Record<string, any>} */
  const run = {
    ...demoBenchmark(HEAVY),
    success: false,
    timed_out: true,
    elapsed_ms: 45034,
    total_duration_ms: 45034,
    estimated_tokens_per_second: 0,
    output_preview: "",
    error: "Ollama stoppe apres 45 secondes.",
    runtime: "wsl",
    measurement_source: "ollama_cli_estimate",
  };
  for (const field of NOT_MEASURED_ON_TIMEOUT) delete run[field];
  return run;
}

function simpleSuccess() {
  return {
    ...demoBenchmark(SIMPLE),
    runtime: "wsl",
    estimated_tokens_per_second: 121.7,
    elapsed_ms: 4120,
    total_duration_ms: 4120,
    output_preview: "Réponse Hermes 3 validée.",
  };
}

const optionValues = () => Array.from(els.benchmarkModelOptions?.querySelectorAll("option") ?? [], (option) => option.value);

export function applyBenchmarkTruthState() {
  clearAnalysisFailures();
  renderScan(
    rtx4080WslScan("RTX 4080 SUPER / Ryzen 9", [
      [SIMPLE, 4.7],
      [HEAVY, 26],
    ]),
  );
  const simple = preflightOf(SIMPLE);
  const heavy = preflightOf(HEAVY);
  const timeout = heavyTimeout();
  const success = simpleSuccess();
  renderBenchmark(timeout);
  renderBenchmarkHistory([timeout, success]);
  const namespacedFailure = { ...demoBenchmark(NAMESPACED_HERMES), success: false, estimated_tokens_per_second: 0, error: "Sortie vide" };
  return {
    simpleLabel: simple.label,
    heavyLabel: heavy.label,
    simplePreflight: simple.preflight,
    simplePreflightText: simple.text,
    simpleButtonText: simple.button,
    heavyPreflight: heavy.preflight,
    heavyPreflightText: heavy.text,
    heavyButtonText: heavy.button,
    modelOptions: optionValues(),
    heavyOutcome: benchmarkOutcomeLabel(timeout),
    heavyDiagnostic: friendlyBenchmarkError(modelFacts(), timeout),
    resultText: els.benchmarkResult?.textContent ?? "",
    historyText: els.benchmarkHistoryBox?.textContent ?? "",
    leaderCount: bestBenchmarkByModel([success, namespacedFailure])[0]?.count ?? 0,
  };
}
