// The page's benchmark history as data: the stored entry, the per-model
// ranking and the Markdown export.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  benchmarkHistoryEntry,
  benchmarkHistoryMarkdown,
  bestBenchmarkByModel,
  historyWithEntry,
} from "../../src/app/benchmark/benchmark-history-text.js";

const SCAN = { name: "Poste test", cpu_name: "Test CPU", gpu_name: "Test GPU", ram_gb: 32, vram_gb: 12, machine_key: "mk-scan" };

describe("benchmarkHistoryEntry", () => {
  test("an empty record takes every default, in the stored order", () => {
    const entry = benchmarkHistoryEntry({}, { scan: SCAN, runtimeFor: () => "wsl", now: 1000 });
    assert.deepEqual(entry, {
      id: "bench-1000",
      created_at_ms: 1000,
      model: "modele",
      machine_key: "mk-scan",
      runtime: "wsl",
      prompt: "",
      elapsed_ms: 0,
      estimated_tokens: 0,
      estimated_tokens_per_second: 0,
      measurement_source: "legacy_history",
      measurement_note: "",
      total_duration_ms: 0,
      load_duration_ms: 0,
      prompt_eval_count: 0,
      prompt_eval_duration_ms: 0,
      prompt_tokens_per_second: 0,
      eval_count: 0,
      eval_duration_ms: 0,
      success: false,
      timed_out: false,
      output_preview: "",
      error: "",
      execution_mode: "auto",
      runtime_model_size_bytes: 0,
      runtime_vram_bytes: 0,
      runtime_gpu_offload_percent: 0,
      runtime_processor: "unknown",
      runtime_evidence_source: "",
      autopilot_active_profile: "",
      tuning: null,
      benchmark_protocol: "",
      prompt_sha256: "",
      benchmark_protocol_v2: null,
      performance_environment_v1: null,
      bottleneck_explainer: null,
      measured_decision_v1: null,
      proof_card_v1: null,
      arena_objective: null,
      arena_preflight_schema: "",
      arena_runtime: "",
      arena_runtime_label: "",
      arena_installed_size_gb: null,
      arena_installed_size_label: "",
      arena_timeout_seconds: 0,
      arena_memory_tone: "",
      arena_memory_detail: "",
      recommendation_proof: null,
      resource_estimates: null,
      machine: { name: "Poste test", cpu_name: "Test CPU", gpu_name: "Test GPU", ram_gb: 32, vram_gb: 12, machine_key: "mk-scan" },
    });
  });

  test("a full record keeps its values and drops the full answer", () => {
    const record = {
      model: "qwen3:8b",
      created_at_ms: 5,
      machine_key: "mk-record",
      runtime: "native",
      prompt: "p",
      estimated_tokens: 40,
      estimated_tokens_per_second: 25.5,
      success: true,
      timed_out: false,
      output_text: "la réponse entière",
      output_chars: 18,
      output_truncated: true,
      done_reason: "length",
      output_preview: "la réponse",
      tuning: { num_ctx: 4096 },
      benchmark_protocol_v2: { schema: "x" },
      arena_installed_size_gb: 4.8,
      recommendation_proof: { ok: true },
      measurement_source: "ollama_api",
    };
    const entry = benchmarkHistoryEntry(record, { scan: null, now: 9 });
    for (const key of ["output_text", "output_chars", "output_truncated", "done_reason"]) assert.equal(key in entry, false, key);
    assert.equal(entry.created_at_ms, 5);
    assert.equal(entry.machine_key, "mk-record");
    assert.equal(entry.eval_count, 40, "the token estimate stands in for a missing eval count");
    assert.deepEqual(entry.tuning, { num_ctx: 4096 });
    assert.deepEqual(entry.benchmark_protocol_v2, { schema: "x" });
    assert.equal(entry.arena_installed_size_gb, 4.8);
    assert.deepEqual(entry.recommendation_proof, { ok: true });
    assert.equal(entry.machine.name, "Machine IA locale");
    assert.equal(entry.success, true);
  });

  test("text where an object or a number belongs is not kept as one", () => {
    const entry = benchmarkHistoryEntry({ model: "m", elapsed_ms: "abc", proof_card_v1: "<b>", success: "true" }, { now: 1 });
    assert.deepEqual([entry.elapsed_ms, entry.proof_card_v1, entry.success], [0, null, false]);
  });

  test("the 81st entry pushes out the oldest, newest first", () => {
    let history = [];
    for (let index = 1; index <= 81; index += 1) history = historyWithEntry(history, { id: index });
    assert.equal(history.length, 80);
    assert.equal(history[0].id, 81);
    assert.equal(history.at(-1).id, 2);
  });
});

const run = (model, speed, { success = true, at = 0, ms = 1000, timedOut = false, error = "" } = {}) => ({
  model,
  estimated_tokens_per_second: speed,
  elapsed_ms: ms,
  success,
  timed_out: timedOut,
  created_at_ms: at,
  error,
  output_preview: success ? "ok" : "",
});

describe("bestBenchmarkByModel", () => {
  test("two runs and a failure of one model give one row at its best speed", () => {
    const items = [run("qwen3:8b", 20, { at: 3 }), run("qwen3:8b", 25, { at: 2 }), run("qwen3:8b", 0, { success: false, at: 1 })];
    const groups = bestBenchmarkByModel(items);
    assert.equal(groups.length, 1);
    assert.equal(groups[0].count, 3);
    assert.equal(groups[0].best, items[1]);
    assert.equal(groups[0].last, items[0]);
  });

  test("a model with only failures sorts last; aliases share a row; no model is skipped", () => {
    const items = [
      run("broken:7b", 50, { success: false }),
      run("phi4", 10),
      run("hermes3:latest", 30),
      run("hermes3:8b", 12),
      run("", 99),
    ];
    const groups = bestBenchmarkByModel(items);
    assert.deepEqual(
      groups.map((group) => [group.key, group.count, group.best?.estimated_tokens_per_second ?? null]),
      [
        ["hermes3:8b", 2, 30],
        ["phi4", 1, 10],
        ["broken:7b", 1, null],
      ],
    );
  });

  test("equal speeds keep the earlier item as best, and the last run is the newest", () => {
    const items = [run("m", 20, { at: 1, ms: 111 }), run("m", 20, { at: 9, ms: 222 })];
    const [group] = bestBenchmarkByModel(items);
    assert.equal(group.best, items[0]);
    assert.equal(group.last, items[1]);
  });
});

describe("benchmarkHistoryMarkdown", () => {
  const state = { scan: SCAN };
  const machine = SCAN;

  test("a success, a timeout and an error", () => {
    const items = [
      { ...run("qwen3:8b", 25, { at: Date.UTC(2026, 11, 17, 3) }), eval_count: 64, measurement_source: "ollama_api", machine },
      { ...run("mistral:7b", 0, { success: false, timedOut: true, at: 0, ms: 45000, error: "Ollama stoppe apres 45 secondes." }), machine },
      { ...run("phi4", 0, { success: false, at: 0, error: "panne <b>" }), machine: { ...machine, gpu_name: "" } },
    ];
    const text = benchmarkHistoryMarkdown(state, items, Date.UTC(2026, 11, 17, 4));
    const [head, latest] = text.split("## Derniers tests\n\n");
    assert.equal(
      head,
      [
        "# Historique benchmarks Kelvanor Local Tarvelo",
        "",
        "- Date export: 2026-12-17T04:00:00.000Z",
        "- Tests locaux: 3",
        "- Machine active: Poste test",
        "",
        "## Classement local par meilleur débit",
        "",
        "- 1. qwen3:8b: 25 tok/s, 1\u00a0000 ms (1 test)",
        "- 2. mistral:7b: aucune mesure réussie (1 test)",
        "- 3. phi4: aucune mesure réussie (1 test)",
        "",
        "",
      ].join("\n"),
    );
    const blocks = latest.split("\n\n");
    assert.equal(
      blocks[0],
      [
        "### qwen3:8b - succès",
        "- Date: 2026-12-17T03:00:00.000Z",
        "- Machine: Poste test",
        "- GPU: Test GPU (12 Go VRAM)",
        "- RAM: 32 Go",
        "- Temps: 1\u00a0000 ms",
        "- Débit mesuré: 25 tok/s",
        "- Méthode: Mesuré par Ollama API",
        "- Tokens: 64",
        "```text",
        "ok",
        "```",
      ].join("\n"),
    );
    assert.ok(blocks[1].startsWith("### mistral:7b - test incomplet\n"), blocks[1]);
    assert.ok(blocks[1].includes("\n- Diagnostic: mistral:7b : délai de test atteint après 45 s"), blocks[1]);
    assert.ok(blocks[1].endsWith("\n```text\n```"), "an empty preview leaves no empty line");
    assert.ok(blocks[2].startsWith("### phi4 - erreur\n"), blocks[2]);
    assert.ok(blocks[2].includes("\n- GPU: non détecté\n"), blocks[2]);
    assert.ok(blocks[2].includes("\n- Diagnostic: panne <b>\n"), blocks[2]);
  });

  test("arena and placement lines, and an empty history without a scan", () => {
    const arena = {
      ...run("qwen3:8b", 30),
      arena_preflight_schema: "kelvanor.arena.preflight.v1",
      arena_runtime_label: "Ollama Linux",
      arena_installed_size_label: "5.2 Go",
      arena_timeout_seconds: 90,
      runtime_evidence_source: "ollama_api_ps",
      runtime_processor: "gpu",
      runtime_gpu_offload_percent: 100,
      machine,
    };
    const text = benchmarkHistoryMarkdown(state, [arena], 0);
    assert.ok(text.includes("\n- Runtime arena: Ollama Linux · 5.2 Go · délai 90 s\n- Placement mesuré : GPU · 100 % du modèle sur le GPU.\n"), text);
    const empty = benchmarkHistoryMarkdown({ scan: null }, [], 0);
    assert.ok(empty.includes("\n- Tests locaux: 0\n- Machine active: non scannée\n"), empty);
    assert.ok(empty.includes("## Classement local par meilleur débit\n\n- Aucun benchmark enregistré.\n"), empty);
  });

  test("only the latest twenty runs are written out", () => {
    const items = Array.from({ length: 25 }, (_, index) => ({ ...run(`m${index}`, index), machine }));
    const text = benchmarkHistoryMarkdown(state, items, 0);
    assert.equal(text.split("\n### ").length - 1, 20);
    assert.ok(text.includes("\n- Tests locaux: 25\n"));
  });
});
