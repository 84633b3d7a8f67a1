// @ts-check
// Scripted placement state: a hybrid result kept in the history, and three
// variants (all in VRAM, on the processor, without evidence) judged beside
// it without being stored. Called on the hook object, whose demo state it
// runs first.
import { modelFacts } from "../page-facts.js";
import { els } from "../shell/elements.js";
import { demoBenchmark } from "./demo-fixtures.js";
import { currentMemoryBenchmarkCards } from "../local-exports/memory-view.js";
import { benchmarkHistoryMarkdown, keepMeasuredBenchmark } from "../benchmark/benchmark-history-view.js";
import { benchmarkPlacementVerdict, benchmarkQualityVerdict } from "../benchmark/benchmark-text.js";

function placedResult(model, placement) {
  return { ...demoBenchmark(model), measurement_source: "ollama_api", runtime_evidence_source: "ollama_api_ps", ...placement };
}

const judged = (result) => ({ placement: benchmarkPlacementVerdict(result), quality: benchmarkQualityVerdict(modelFacts(), result) });

export function applyBenchmarkPlacementState() {
  this.applyDemoState();
  const hybrid = placedResult("nous-hermes2-mixtral:8x7b", {
    elapsed_ms: 48261,
    total_duration_ms: 48261,
    estimated_tokens_per_second: 4.1,
    runtime_processor: "hybrid",
    runtime_gpu_offload_percent: 33.3,
    runtime_model_size_bytes: 27503704640,
    runtime_vram_bytes: 9156771840,
  });
  keepMeasuredBenchmark(hybrid);
  const gpu = placedResult("hermes3:8b", {
    elapsed_ms: 3490,
    total_duration_ms: 3490,
    estimated_tokens_per_second: 117.3,
    runtime_processor: "gpu",
    runtime_gpu_offload_percent: 100,
    runtime_model_size_bytes: 5046586573,
    runtime_vram_bytes: 5046586573,
  });
  const cpu = placedResult("qwen3:0.6b", {
    estimated_tokens_per_second: 3.2,
    runtime_processor: "cpu",
    runtime_gpu_offload_percent: 0,
    runtime_model_size_bytes: 560493568,
    runtime_vram_bytes: 0,
  });
  const unproven = { ...cpu, runtime_evidence_source: "", runtime_processor: "unknown" };
  return {
    hybrid: judged(hybrid),
    gpu: judged(gpu),
    cpu: judged(cpu),
    unproven: { placement: benchmarkPlacementVerdict(unproven) },
    rendered: els.benchmarkResult?.textContent ?? "",
    history: benchmarkHistoryMarkdown(),
    memory: currentMemoryBenchmarkCards(),
  };
}
