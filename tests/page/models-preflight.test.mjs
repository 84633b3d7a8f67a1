// Install safety verdicts and the benchmark panel's preflight card.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  demoInstallProbe,
  evaluateInstallSafetyPreflight,
  installSafetyPreflightLines,
  installSafetyPreflightSummary,
} from "../../src/app/runtime/install-preflight.js";
import { benchmarkFieldDefault, benchmarkModelOptions, benchmarkPreflightSnapshot, commandListItems } from "../../src/app/benchmark/preflight-card.js";

const NOW = Date.UTC(2026, 6, 1, 12, 0, 0);

function state({ scan = {}, models = [], optimistic = [], catalog = [], installing = {} } = {}) {
  return {
    scan: {
      machine_key: "m1",
      os_name: "Debian GNU/Linux",
      vram_gb: 8,
      ram_gb: 32,
      runtimes: { ollama: { installed: true }, ollama_wsl: { installed: false } },
      installed_models: models,
      ...scan,
    },
    compatibility: { compatibility: { model_recommendations: catalog } },
    optimisticInstalledModels: optimistic,
    installingModels: installing,
    installSafetyPreflight: null,
  };
}

const probe = (extra = {}) => ({
  runtime: "ollama",
  runtime_ready: true,
  model_already_installed: false,
  storage_free_gb: 500,
  storage_scope: "default_model_store",
  storage_source: "native_model_store_volume",
  checked_at_ms: NOW,
  ...extra,
});

describe("install safety verdict", () => {
  const cases = [
    { name: "room and a known size", ref: "qwen3:8b", probe: probe(), verdict: "ready", allowed: true, confirm: false, blockers: [], warnings: [] },
    {
      name: "not enough room",
      ref: "qwen3:8b",
      probe: probe({ storage_free_gb: 9.04 }),
      verdict: "blocked",
      allowed: false,
      confirm: false,
      blockers: ["9 Go libres mesurés, 12 Go requis avec réserve."],
      warnings: [],
    },
    {
      name: "runtime silent",
      ref: "qwen3:8b",
      probe: probe({ runtime_ready: false, runtime: "ollama-wsl" }),
      verdict: "blocked",
      allowed: false,
      confirm: false,
      blockers: ["Le runtime Ollama WSL ne répond pas."],
      warnings: [],
    },
    {
      name: "runtime silent but the model is there",
      ref: "qwen3:8b",
      probe: probe({ runtime_ready: false, model_already_installed: true }),
      verdict: "already_installed",
      allowed: true,
      confirm: false,
      blockers: ["Le runtime Ollama ne répond pas."],
      warnings: [],
    },
    {
      name: "unmeasured space is a warning, never a blocker",
      ref: "qwen3:8b",
      probe: probe({ storage_free_gb: "" }),
      verdict: "warning",
      allowed: true,
      confirm: true,
      blockers: [],
      warnings: ["L'espace du volume Ollama n'a pas pu être mesuré."],
    },
    {
      name: "starter model needs no confirmation on a warning",
      ref: "qwen3:0.6b",
      probe: probe({ storage_free_gb: null, storage_scope: "system_volume_fallback" }),
      verdict: "warning",
      allowed: true,
      confirm: false,
      blockers: [],
      warnings: [
        "L'espace du volume Ollama n'a pas pu être mesuré.",
        "Le volume système est utilisé comme repli ; un dossier Ollama personnalisé reste à confirmer.",
      ],
    },
    {
      name: "unknown size: warning and no space blocker",
      ref: "mystery",
      probe: probe({ storage_free_gb: 1 }),
      verdict: "warning",
      allowed: true,
      confirm: true,
      blockers: [],
      warnings: ["La taille du modèle est inconnue dans le catalogue local."],
    },
    {
      name: "catalog Q4 need above the model memory",
      ref: "qwen3:14b",
      probe: probe(),
      verdict: "warning",
      allowed: true,
      confirm: true,
      blockers: [],
      warnings: ["9,6 Go estimés en Q4 pour 8 Go de mémoire modèle disponible ; offload CPU ou échec possible."],
    },
  ];
  for (const item of cases) {
    test(item.name, () => {
      const current = state({ catalog: [{ ollama: "qwen3:14b", vram_q4: 9.6 }] });
      const decision = evaluateInstallSafetyPreflight(current, item.ref, item.probe, { now: NOW });
      assert.equal(decision.verdict, item.verdict);
      assert.equal(decision.allowed, item.allowed);
      assert.equal(decision.requires_confirmation, item.confirm);
      assert.deepEqual(decision.blockers, item.blockers);
      assert.deepEqual(decision.warnings, item.warnings);
      assert.equal(decision.storage_path_exposed, false);
    });
  }

  test("a model in the optimistic list is already installed whatever the probe says", () => {
    const decision = evaluateInstallSafetyPreflight(state({ optimistic: ["qwen3:8b"] }), "qwen3:8b", probe(), { now: NOW });
    assert.equal(decision.verdict, "already_installed");
    assert.equal(decision.model_already_installed, true);
  });

  test("the decision's fields, in order, with the probe's runtime and time", () => {
    const decision = evaluateInstallSafetyPreflight(state(), "Qwen3:8B", probe({ runtime: "ollama-wsl" }), { now: 1 });
    assert.deepEqual(Object.keys(decision), [
      "schema", "checked_at", "machine_key", "model", "runtime", "verdict", "allowed", "requires_confirmation",
      "runtime_ready", "model_already_installed", "storage_free_gb", "storage_scope", "storage_source",
      "storage_path_exposed", "estimated_download_gb", "estimated_upper_gb", "reserve_gb", "required_free_gb",
      "source", "blockers", "warnings", "limitations",
    ]);
    assert.equal(decision.checked_at, "2026-07-01T12:00:00.000Z");
    assert.equal(decision.model, "qwen3:8b");
    assert.equal(decision.runtime, "wsl");
    assert.equal(decision.limitations.length, 2);
  });

  test("console lines name the runtime of this system and tone the verdict", () => {
    const current = state();
    const blocked = evaluateInstallSafetyPreflight(current, "qwen3:8b", probe({ storage_free_gb: 2 }), { now: NOW });
    assert.deepEqual(installSafetyPreflightLines(current, blocked), [
      { kind: "erreur", text: "Préflight Ollama Linux: 2 Go libres · 12 Go requis avec réserve." },
      { kind: "erreur", text: "2 Go libres mesurés, 12 Go requis avec réserve." },
    ]);
    const unknown = evaluateInstallSafetyPreflight(current, "mystery", probe({ storage_free_gb: null }), { now: NOW });
    assert.equal(installSafetyPreflightLines(current, unknown)[0].text, "Préflight Ollama Linux: espace inconnu · besoin inconnu.");
    assert.equal(installSafetyPreflightLines(current, unknown)[0].kind, "alerte");
  });

  test("a summary is given only for the machine the decision was made on", () => {
    const current = state();
    current.installSafetyPreflight = evaluateInstallSafetyPreflight(current, "qwen3:8b", probe(), { now: NOW });
    assert.equal(installSafetyPreflightSummary(current).verdict, "ready");
    assert.equal("machine_key" in installSafetyPreflightSummary(current), false);
    current.scan.machine_key = "other";
    assert.equal(installSafetyPreflightSummary(current), null);
  });

  test("the demo probe is built from the scan", () => {
    const current = state({ scan: { storage_free_gb: 420 }, models: [{ model_name: "qwen3", model_tag: "0.6b" }] });
    const demo = demoInstallProbe(current, "qwen3:0.6b", { now: NOW });
    assert.equal(demo.runtime_ready, true);
    assert.equal(demo.model_already_installed, true);
    assert.equal(demo.storage_free_gb, 420);
    assert.equal(demo.storage_source, "browser_demo");
  });
});

describe("benchmark preflight card", () => {
  test("a blank model field gives no card", () => {
    assert.equal(benchmarkPreflightSnapshot(state(), "   "), null);
  });

  const cases = [
    {
      name: "26 GB on 16 GB with 64 GB of RAM",
      scan: { vram_gb: 16, ram_gb: 64 },
      size: 26,
      tone: "warning",
      detail: "26 Go pour 16 Go de mémoire modèle : offload vers les 64 Go de RAM probable. Le premier chargement peut être long.",
      label: "Test long · 120 s",
    },
    {
      name: "14 GB on 16 GB is a thin margin",
      scan: { vram_gb: 16 },
      size: 14,
      tone: "warning",
      detail: "14 Go pour 16 Go disponibles : marge faible, à confirmer par la mesure Ollama.",
      label: "Tester · 45 s",
    },
    {
      name: "fits",
      scan: { vram_gb: 24 },
      size: 4.7,
      tone: "ready",
      detail: "4,7 Go pour 24 Go disponibles : placement GPU plausible, à confirmer par Ollama pendant le test.",
      label: "Tester · 45 s",
    },
    {
      name: "no GPU memory known",
      scan: { vram_gb: null },
      size: 4.7,
      tone: "neutral",
      detail: "La mémoire GPU ou la taille du modèle n'est pas confirmée ; le benchmark restera la preuve d'exécution.",
      label: "Tester · 45 s",
    },
  ];
  for (const item of cases) {
    test(item.name, () => {
      const snapshot = benchmarkPreflightSnapshot(state({ scan: item.scan, catalog: [{ ollama: "model:x", vram_q4: item.size }] }), "model:x");
      assert.equal(snapshot.tone, item.tone);
      assert.equal(snapshot.detail, item.detail);
      assert.equal(snapshot.test_label, item.label);
      assert.equal(snapshot.size_label, `${String(item.size).replace(".", ",")} Go · estimation Q4`);
    });
  }

  test("before a scan the runtime is to be confirmed", () => {
    const snapshot = benchmarkPreflightSnapshot({ scan: null, installingModels: {} }, "qwen3:0.6b");
    assert.equal(snapshot.runtime_label, "À confirmer après scan");
    assert.equal(snapshot.status_label, "Installation préalable");
    assert.equal(snapshot.detail, "Le scan matériel précisera si le modèle peut rester sur le GPU ou doit utiliser la RAM.");
  });
});

describe("model suggestions and command list", () => {
  test("one suggestion per model, installed and catalog ones, sorted", () => {
    const current = state({
      models: [{ model_name: "qwen3", model_tag: "latest" }],
      catalog: [{ ollama: "Qwen3:latest" }, { ollama: "qwen3" }, { ollama: "hermes3:8b" }, { ollama: "flux", kind: "image" }],
    });
    assert.deepEqual(benchmarkModelOptions(current).map((option) => option.value), ["hermes3:8b", "qwen3:latest"]);
  });

  test("before any scan the starter offers its install", () => {
    const items = commandListItems({ scan: null, compatibility: null, installingModels: {} });
    assert.equal(items.length, 1);
    assert.deepEqual(items[0].main, { action: "install-model", label: "Installer le test", disabled: false });
    assert.equal(items[0].command, "ollama run qwen3:0.6b");
  });

  test("while one model installs every other missing model waits", () => {
    const current = state({
      models: [{ model_name: "qwen3", model_tag: "0.6b" }],
      catalog: [{ ollama: "qwen3:0.6b" }, { name: "Hermes 3", params: "8B", ollama: "hermes3:8b" }, { ollama: "qwen3:14b" }],
      installing: { "hermes3:8b": true },
    });
    const items = commandListItems(current);
    assert.deepEqual(
      items.map((item) => [item.label, item.main.label, item.main.disabled, item.status]),
      [
        ["Premier test conseillé", "Lancer", false, "Installé"],
        ["Hermes 3 8B", "Télécharge...", true, "Téléchargement..."],
        ["Modele", "Attends", true, "8-12 Go"],
      ],
    );
  });

  test("a scan without Ollama offers the runtime first and disables benchmarks", () => {
    const current = state({ scan: { runtimes: { ollama: { installed: false }, ollama_wsl: { installed: false } } } });
    const [starter] = commandListItems(current);
    assert.equal(starter.main.action, "install-ollama");
    assert.equal(starter.benchmark.disabled, true);
  });
});

describe("the benchmark field's starting model", () => {
  const cases = [
    ["no model installed: the placeholder stays", [], ""],
    ["the test model under its installed name", [{ model_name: "mistral", model_tag: "7b" }, { model_name: "Qwen3", model_tag: "0.6b" }], "qwen3:0.6b"],
    ["without the test model, the first installed one", [{ model_name: "mistral", model_tag: "7b" }, { model_name: "gemma3", model_tag: "4b" }], "mistral:7b"],
  ];
  for (const [name, models, expected] of cases) {
    test(name, () => assert.equal(benchmarkFieldDefault(state({ models })), expected));
  }
});
