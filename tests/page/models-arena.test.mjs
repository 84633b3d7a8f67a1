// The model arena's plan: candidates in arena order, the preflight and its
// budget, the confirmation text, failed results and the reports.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  CANDIDATE_BLOCKED,
  NEED_TWO_MODELS,
  arenaAnsweredResult,
  arenaCandidatePool,
  arenaConfirmationText,
  arenaFailedResult,
  arenaInstalledCandidates,
  arenaMarkdown,
  arenaMemoryText,
  arenaPreflightEvidence,
  arenaPreflightState,
  arenaReliabilityLine,
  arenaRole,
  arenaRun,
  arenaRunMarkdown,
} from "../../src/app/arena/arena-text.js";

const installed = (label, size) => {
  const [name, tag] = label.split(":");
  return { model_name: name, model_tag: tag, size_gb: size, runtime: "ollama" };
};

function stateWith(models, extra = {}) {
  return {
    scan: {
      name: "Poste",
      machine_key: "m1",
      os_name: "Debian GNU/Linux",
      vram_gb: 12,
      ram_gb: 32,
      runtimes: { ollama: { installed: true }, ollama_wsl: { installed: false } },
      installed_models: models,
    },
    installingModels: {},
    optimisticInstalledModels: [],
    ...extra,
  };
}

const refs = (entries) => entries.map((entry) => entry.ref);
const planFor = (state) => arenaPreflightState(state, arenaInstalledCandidates(state, arenaCandidatePool(state)));

describe("candidates", () => {
  test("the pool puts the starter first, four catalog models next, installed ones last, without repeats", () => {
    const state = stateWith([installed("qwen3:0.6b", 0.5), installed("phi3:mini", 2.2)]);
    const catalog = ["a:1b", "qwen3:0.6b", "b:1b", "", "c:1b", "d:1b", "e:1b"].map((ref) => ({ name: ref, ollama: ref }));
    const pool = arenaCandidatePool(state, catalog, (model) => model.ollama);
    assert.deepEqual(refs(pool), ["qwen3:0.6b", "a:1b", "b:1b", "c:1b", "phi3:mini"]);
    assert.equal(pool.at(-1).params, "2,2 Go");
  });
  test("the starter, the lighter hermes model, then the others; the heavier hermes waits", () => {
    const state = stateWith([
      installed("nous-hermes2-mixtral:8x7b", 26),
      installed("qwen3:0.6b", 0.5),
      installed("hermes3:8b", 4.7),
      installed("mistral:7b", 4.1),
    ]);
    const pool = arenaCandidatePool(state);
    assert.deepEqual(refs(arenaInstalledCandidates(state, pool)), ["qwen3:0.6b", "hermes3:8b", "mistral:7b"]);
    assert.deepEqual(refs(arenaInstalledCandidates(state, pool, 4)), ["qwen3:0.6b", "hermes3:8b", "mistral:7b", "nous-hermes2-mixtral:8x7b"]);
  });
});

describe("preflight", () => {
  test("one installed model cannot run; a model being pulled blocks", () => {
    const alone = planFor(stateWith([installed("qwen3:0.6b", 0.5)]));
    assert.equal(alone.can_run, false);
    assert.equal(alone.blocking_reason, NEED_TWO_MODELS);
    const pulling = stateWith([installed("qwen3:0.6b", 0.5), installed("mistral:7b", 4.1)], { installingModels: { "mistral:7b": true } });
    assert.equal(planFor(pulling).blocking_reason, CANDIDATE_BLOCKED);
  });
  test("each model gets at least 60 s and the budget is the sum in whole minutes", () => {
    const plan = planFor(stateWith([installed("qwen3:0.6b", 0.5), installed("nous-hermes2-mixtral:8x7b", 26)]));
    assert.deepEqual(
      plan.candidates.map((candidate) => candidate.arena_timeout_seconds),
      [60, 120],
    );
    assert.equal(plan.total_timeout_seconds, 180);
    assert.equal(plan.budget_minutes, 3);
    assert.equal(plan.warning_count, 1);
    assert.equal(plan.can_run, true);
    const evidence = arenaPreflightEvidence(plan);
    assert.equal(evidence.sequential, true);
    assert.equal(evidence.downloads, 0);
    assert.deepEqual(
      evidence.candidates.map((candidate) => [candidate.model, candidate.timeout_seconds, candidate.memory_tone]),
      [
        ["qwen3:0.6b", 60, "ready"],
        ["nous-hermes2-mixtral:8x7b", 120, "warning"],
      ],
    );
    const lines = arenaConfirmationText(plan).split("\n");
    assert.equal(lines[0], "Lancer la même épreuve sur 2 modèles installés ?");
    assert.ok(lines[2].startsWith("- qwen3:0.6b · Ollama Linux · ") && lines[2].endsWith(" · 60 s max"), lines[2]);
    assert.ok(lines.includes("Budget maximum : 3 minutes."));
    assert.equal(lines.at(-1), "1 candidat(s) utiliseront probablement l'offload RAM ou une marge mémoire faible.");
  });
});

describe("results and reports", () => {
  const candidate = { ref: "mistral:7b", runtime: "native", runtime_label: "Ollama Linux", size_gb: 4.1, size_label: "4.1 Go", arena_timeout_seconds: 60, tone: "ready", detail: "" };
  test("a failed call: timeout words, default error, preflight fields, an empty proof", () => {
    const cases = [
      ["Ollama stoppe apres 60 secondes.", true],
      ["Délai dépassé", true],
      ["benchmark_cancelled_by_user: refusé", false],
      ["", false],
    ];
    for (const [error, timedOut] of cases) {
      const result = arenaFailedResult({ candidate, prompt: "p", error, startedAt: 1000, now: 1600 });
      assert.equal(result.timed_out, timedOut, error);
      assert.equal(result.elapsed_ms, 600);
      assert.equal(result.error, error || "Arena Ollama interrompue.");
      assert.equal(result.arena_timeout_seconds, 60);
      assert.equal(result.arena_objective.score, 0);
    }
  });
  test("a run without success is still reported, with no winner", () => {
    const failed = arenaFailedResult({ candidate, prompt: "p", error: "boom", startedAt: 0, now: 1 });
    const run = arenaRun({ preflight: null, prompt: "p", scan: stateWith([]).scan, results: [failed], now: 42 });
    assert.equal(run.id, "arena-42");
    const markdown = arenaRunMarkdown(stateWith([]), run);
    assert.ok(markdown.startsWith("# Arena automatique Kelvanor\n"));
    assert.ok(markdown.includes("- Meilleur compromis: aucun succès"));
    assert.ok(markdown.includes("- Préflight: non conservé dans cet ancien run"));
    assert.ok(markdown.endsWith("Aucun modèle n'a répondu correctement à ce micro-test."));
  });
  test("a run whose answers validated no proof names no winner and says why", () => {
    const state = stateWith([installed("qwen3:0.6b", 0.5), installed("llama3.2:1b", 1.3)]);
    const results = ["qwen3:0.6b", "llama3.2:1b"].map((model) =>
      arenaAnsweredResult({ model, success: true, estimated_tokens_per_second: 80, elapsed_ms: 900, output_preview: "rien" }, candidate),
    );
    const markdown = arenaRunMarkdown(state, arenaRun({ preflight: null, prompt: "p", scan: state.scan, results, now: 1 }));
    assert.ok(markdown.includes("- Meilleur code: aucun succès"), markdown);
    assert.ok(markdown.endsWith("Aucun modèle n'a répondu correctement à ce micro-test."));
    assert.equal(arenaReliabilityLine({ successful_count: 0, unproven_count: 2, incomplete_count: 0, error_count: 0 }), "0 succès · 2 sans preuve validée · 0 incomplet(s) · 0 erreur(s)");
    assert.equal(arenaReliabilityLine({ successful_count: 2, unproven_count: 0, incomplete_count: 1, error_count: 0 }), "2 succès · 1 incomplet(s) · 0 erreur(s)");
  });

  test("the current benchmark's model is the last winner only when it proved something", () => {
    const entry = { ref: "llama3.2:1b" };
    const withBenchmark = (benchmark) => stateWith([installed("llama3.2:1b", 1.3)], { benchmark });
    const cases = [
      [{ model: "llama3.2:1b", success: true, estimated_tokens_per_second: 30 }, "dernier gagnant"],
      [arenaAnsweredResult({ model: "llama3.2:1b", success: true, output_preview: "rien" }, candidate), "installé"],
      [{ model: "llama3.2:1b", success: false, error: "panne" }, "installé"],
    ];
    for (const [benchmark, role] of cases) assert.equal(arenaRole(withBenchmark(benchmark), entry, 0), role);
  });

  test("an answer holding a fence cannot close the report's fence", () => {
    const answer = { model: "mistral:7b", success: true, estimated_tokens_per_second: 30, elapsed_ms: 900, output_preview: "avant\n```\n# Titre injecté\n```" };
    const run = arenaRun({ preflight: null, prompt: "p", scan: stateWith([]).scan, results: [arenaAnsweredResult(answer, candidate)], now: 1 });
    const markdown = arenaRunMarkdown(stateWith([]), run);
    assert.ok(markdown.includes("````text\navant\n```\n# Titre injecté\n```\n````"), markdown);
    // The answer holds no JSON: it validated nothing and wins nothing.
    assert.ok(markdown.endsWith("Aucun modèle n'a répondu correctement à ce micro-test."));
  });
  test("without a run the report lists the machine's candidates", () => {
    const state = stateWith([installed("qwen3:0.6b", 0.5)]);
    const markdown = arenaMarkdown(state, arenaCandidatePool(state), null);
    assert.ok(markdown.startsWith("# Arena locale Kelvanor"));
    assert.ok(markdown.includes("- Qwen3 test léger 0.6B · test léger · qwen3:0.6b"));
    assert.ok(markdown.endsWith("Installer un deuxième modèle pour lancer l'Arena."));
  });
});

describe("the machine's memories in the arena", () => {
  // A size the scan could not read is no 0 Go; a size of 0 read as such is.
  const cases = [
    [{ vram_gb: 24, ram_gb: 64 }, ["24 Go VRAM", "64 Go RAM"]],
    [{ vram_gb: 0, ram_gb: 16 }, ["0 Go VRAM", "16 Go RAM"]],
    [{ vram_gb: 7.5, ram_gb: 31.9 }, ["7,5 Go VRAM", "31,9 Go RAM"]],
    [{ ram_gb: 24 }, ["VRAM non déterminée", "24 Go RAM"]],
    [{ vram_gb: null, ram_gb: null }, ["VRAM non déterminée", "RAM non déterminée"]],
    [{ vram_gb: "12", ram_gb: "abc" }, ["VRAM non déterminée", "RAM non déterminée"]],
  ];
  for (const [scan, expected] of cases) {
    test(JSON.stringify(scan), () => assert.deepEqual(arenaMemoryText(scan), expected));
  }
  test("the report before a run says an unknown VRAM in words too", () => {
    const state = stateWith([installed("qwen3:0.6b", 0.5)]);
    state.scan = { ...state.scan, gpu_name: "", vram_gb: null, ram_gb: 24 };
    const local = arenaMarkdown(state, arenaCandidatePool(state), null);
    assert.ok(local.includes("- GPU: non déterminé · VRAM non déterminée · 24 Go RAM"), local);
  });
});
