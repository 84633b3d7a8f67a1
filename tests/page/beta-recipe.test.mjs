// The beta recipe: the record from the page's state, its missing steps and
// `ok` rule, the status texts, the measured speed and the 700 ms autosave
// timer on an injected clock.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  benchmarkSpeedFor,
  createDebounce,
  recipeJson,
  windowsRecipeEvidence,
  windowsRecipeMissingSteps,
  windowsRecipeStatus,
  windowsRecipeStatusKind,
} from "../../src/app/beta/recipe-text.js";

const ALL_FLAGS = {
  scanned: true,
  ollamaReady: true,
  modelReady: true,
  benchmarkReady: true,
  promptReady: true,
  chatReady: true,
  arenaReady: true,
  reportReady: true,
};

function inputs(overrides = {}) {
  return {
    flow: { flags: ALL_FLAGS },
    report: {
      machine: { name: "PC test", cpu: "Ryzen 7", gpu: "RTX 3060", os: "Debian 13" },
      score: 71,
      recommended_model: { ref: "hermes3:8b", installed: true, benchmarked: false },
      arena: { compromise: null, assistant: null },
      nivalune: { optimized: true },
      upgrades: [{ title: "RAM" }],
      next: ["Sauver"],
      benchmark: { model: "qwen3:0.6b", estimated_tokens_per_second: 41.3, elapsed_ms: 900, runtime_processor: "100% GPU" },
    },
    scan: { ram_gb: 32, vram_gb: 12 },
    proof: { app_version: "0.1.2", channel: "rc", build_id: "20261217000000", freshness_ok: true, file_name: "k.AppImage", sha256: "a", url: "/d/k.AppImage" },
    readinessProof: { copied: true, savedAccount: true, shared: true },
    syncedMachineId: 42,
    shareUrl: "https://kelvanor.example/r/1",
    speedFor: (ref) => (ref === "hermes3:8b" ? 18.5 : null),
    absolute: (url) => `https://kelvanor.example${url}`,
    serviceOrigin: "https://kelvanor.example",
    nowIso: "2026-12-17T09:00:00.000Z",
    ...overrides,
  };
}

describe("recipe record", () => {
  test("a complete recipe, keys in order, Linux as its platform", () => {
    const recipe = windowsRecipeEvidence(inputs());
    assert.deepEqual(Object.keys(recipe), [
      "ok", "tested_at", "tester", "machine", "app_version", "release_channel", "platform", "build_id",
      "release_freshness_ok", "native_flow", "second_model", "report", "public_release", "machine_evidence",
      "benchmark_evidence", "notes",
    ]);
    assert.equal(recipe.ok, true);
    assert.equal(recipe.platform, "linux");
    assert.equal(recipe.machine, "PC test");
    assert.deepEqual(recipe.second_model, { ref: "hermes3:8b", installed: true, benchmarked: false, tokens_per_second: 18.5 });
    assert.deepEqual(recipe.public_release, { name: "k.AppImage", sha256: "a", url: "https://kelvanor.example/d/k.AppImage" });
    assert.deepEqual(recipe.machine_evidence, { cpu: "Ryzen 7", gpu: "RTX 3060", os: "Debian 13", ram_gb: 32, vram_gb: 12 });
    assert.deepEqual(recipe.benchmark_evidence, {
      model: "qwen3:0.6b",
      tokens_per_second: 41.3,
      elapsed_ms: 900,
      execution_mode: "auto",
      runtime_processor: "100% GPU",
      gpu_offload_percent: 0,
      measurement_source: "",
    });
    assert.equal(recipe.notes, "Recette générée depuis Kelvanor Local Tarvelo.");
    assert.deepEqual(windowsRecipeMissingSteps(recipe), []);
    assert.equal(windowsRecipeStatus(recipe, "copiée"), "Recette bêta complète copiée");
    assert.equal(windowsRecipeStatusKind(recipe), "ok");
    assert.equal(recipeJson(recipe).split("\n")[1], '  "ok": true,');
  });

  test("everything done but a release that is not fresh is incomplete", () => {
    const recipe = windowsRecipeEvidence(inputs({ proof: { freshness_ok: false } }));
    assert.equal(recipe.ok, false);
    assert.equal(recipe.notes, "Recette incomplète : utiliser la dernière release publique");
    assert.equal(windowsRecipeStatusKind(recipe), "warn");
    assert.equal(recipe.public_release.url, "https://kelvanor.example/static/downloads/local-tarvelo/release.json");
    assert.deepEqual([recipe.app_version, recipe.release_channel, recipe.build_id], ["0.1.1", "beta", ""]);
  });

  test("a saved or shared report counts only with its machine id or share link", () => {
    const recipe = windowsRecipeEvidence(inputs({ syncedMachineId: null, shareUrl: "" }));
    assert.deepEqual([recipe.report.saved_account, recipe.report.shared, recipe.ok], [false, false, false]);
    assert.deepEqual(windowsRecipeMissingSteps(recipe), ["cliquer Sauver compte", "cliquer Partager"]);
  });

  test("before anything: every step in order, the status names the first four", () => {
    const recipe = windowsRecipeEvidence({ ...inputs(), flow: null, report: null, scan: null, proof: null, readinessProof: null, shareUrl: "", syncedMachineId: null });
    const missing = windowsRecipeMissingSteps(recipe);
    assert.deepEqual(missing, [
      "scanner le PC",
      "installer ou détecter Ollama",
      "installer qwen3:0.6b",
      "tester qwen3:0.6b",
      "optimiser le prompt avec Nivalune",
      "envoyer une question dans Dialogue local",
      "lancer Arena locale",
      "afficher le rapport machine prête",
      "obtenir un deuxième modèle recommandé",
      "avoir un score",
      "avoir un meilleur modèle ou un deuxième modèle",
      "avoir une vitesse benchmark",
      "avoir un prompt optimisé",
      "avoir un upgrade utile",
      "avoir des prochaines actions",
      "cliquer Copier rapport",
      "cliquer Sauver compte",
      "cliquer Partager",
      "utiliser la dernière release publique",
    ]);
    assert.equal(recipe.benchmark_evidence, null);
    assert.equal(recipe.second_model.tokens_per_second, null);
    assert.equal(
      windowsRecipeStatus(recipe, "téléchargée"),
      "Recette téléchargée, encore à faire : scanner le PC ; installer ou détecter Ollama ; installer qwen3:0.6b ; tester qwen3:0.6b",
    );
  });

  test("a second model neither installed nor measured is a step of its own", () => {
    const base = inputs();
    const recipe = windowsRecipeEvidence({ ...base, report: { ...base.report, recommended_model: { ref: "hermes3:8b" } } });
    assert.deepEqual(windowsRecipeMissingSteps(recipe), ["installer ou benchmarker hermes3:8b"]);
    assert.equal(recipe.ok, false);
  });
});

describe("measured speed", () => {
  const history = [
    { model: "qwen3:0.6b", success: false, estimated_tokens_per_second: 1 },
    { model: "qwen3:0.6b", success: true, estimated_tokens_per_second: 40 },
  ];
  const cases = [
    ["the current benchmark of the model", " Qwen3:0.6B ", { model: "qwen3:0.6b", success: true, estimated_tokens_per_second: 55 }, 55],
    ["a failed current benchmark falls back to the history", "qwen3:0.6b", { model: "qwen3:0.6b", success: false }, 40],
    ["another model's current benchmark is not used", "qwen3:0.6b", { model: "hermes3:8b", success: true, estimated_tokens_per_second: 9 }, 40],
    ["a successful benchmark without a speed", "qwen3:0.6b", { model: "qwen3:0.6b", success: true }, null],
    ["an empty reference", "  ", null, null],
    ["no benchmark of that model", "mistral:7b", null, null],
  ];
  for (const [name, model, current, expected] of cases) {
    test(name, () => assert.equal(benchmarkSpeedFor(model, current, history), expected));
  }
});

describe("autosave timer", () => {
  function fakeClock() {
    let now = 0;
    const timers = new Map();
    let next = 1;
    return {
      setTimer: (fn, ms) => {
        timers.set(next, { fn, at: now + ms });
        return next++;
      },
      clearTimer: (id) => timers.delete(id),
      advance(ms) {
        now += ms;
        for (const [id, timer] of [...timers]) {
          if (timer.at <= now) {
            timers.delete(id);
            timer.fn();
          }
        }
      },
    };
  }

  test("two redraws within 700 ms write once, 700 ms after the last", () => {
    const clock = fakeClock();
    let writes = 0;
    const queue = createDebounce(() => writes++, clock);
    queue();
    clock.advance(400);
    queue();
    clock.advance(699);
    assert.equal(writes, 0);
    clock.advance(1);
    assert.equal(writes, 1);
    clock.advance(5000);
    assert.equal(writes, 1);
    queue();
    clock.advance(700);
    assert.equal(writes, 2);
  });
});
