// Model identity, installed state, size budgets and time limits of the page.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  installedOllamaCanonicalRef,
  isOllamaModelInstalled,
  isOllamaModelInstalledInScan,
  isOllamaModelInstalling,
  markOllamaModelInstalled,
  ollamaActionRef,
  ollamaRefAliases,
  sameOllamaModel,
  unmarkOllamaModelInstalled,
} from "../../src/app/ollama/model-refs.js";
import {
  benchmarkTimeoutSeconds,
  estimatedModelSizeLabel,
  fallbackInstallModelSizeGb,
  modelInstallSizeBudget,
} from "../../src/app/ollama/model-budget.js";
import { actionableOllamaRef, defaultOllamaRuntime, effectiveModelMemoryGb } from "../../src/app/ollama/model-scan-facts.js";

function scanWith(models, extra = {}) {
  return {
    machine_key: "m1",
    runtimes: { ollama: { installed: true }, ollama_wsl: { installed: false } },
    installed_models: models,
    ...extra,
  };
}

describe("same model", () => {
  const cases = [
    ["mistral", "mistral:latest", true],
    ["mistral:latest", "mistral:7b", true],
    ["mistral", "mistral:7b", false],
    ["qwen2.5:7b", "qwen2.5:latest", true],
    ["qwen2.5", "qwen2.5:7b", false],
    ["  Qwen3:0.6B ", "qwen3:0.6b", true],
    ["hermes3", "velquorin/nous-hermes2theta-llama3-8b:q4", true],
    ["hermes3:8b", "hermes3", true],
    ["llama3.1", "llama3.1:8b", false],
    ["qwen3:8b", "qwen3:14b", false],
    ["", "", false],
  ];
  for (const [left, right, expected] of cases) {
    test(`${JSON.stringify(left)} vs ${JSON.stringify(right)}`, () => {
      assert.equal(sameOllamaModel(left, right), expected);
      assert.equal(sameOllamaModel(right, left), expected);
    });
  }
  test("aliases of an empty reference are none, of a tagged one only itself", () => {
    assert.deepEqual(ollamaRefAliases("  "), []);
    assert.deepEqual(ollamaRefAliases("qwen3:8b"), ["qwen3:8b"]);
  });
});

describe("installed state", () => {
  test("scan records read name and tag under both spellings; optimistic installs count only where asked", () => {
    const state = {
      scan: scanWith([{ model_name: "qwen3", model_tag: "latest" }, { name: "hermes3", tag: "8b" }]),
      optimisticInstalledModels: ["mistral:7b"],
      installingModels: {},
    };
    assert.equal(isOllamaModelInstalled(state, "qwen3"), true);
    assert.equal(isOllamaModelInstalled(state, "qwen3:0.6b"), false);
    assert.equal(isOllamaModelInstalled(state, "mistral:latest"), true);
    assert.equal(isOllamaModelInstalledInScan(state, "mistral:latest"), false);
    assert.equal(installedOllamaCanonicalRef(state, "qwen3"), "qwen3:latest");
    assert.equal(ollamaActionRef(state, "QWEN3"), "qwen3:latest");
    assert.equal(ollamaActionRef(state, "velquorin/nous-hermes2theta-llama3-8b:q4"), "hermes3:8b");
    assert.equal(ollamaActionRef(state, " "), "");
  });

  test("mark adds once to both lists; unmark removes every alias from both", () => {
    const state = { scan: null, optimisticInstalledModels: [], installingModels: {} };
    assert.equal(markOllamaModelInstalled(state, "Mistral:latest"), true);
    assert.equal(markOllamaModelInstalled(state, "mistral:latest"), false);
    assert.deepEqual(state.optimisticInstalledModels, ["mistral:latest"]);
    // The scan's own members, one per field: a second runtime member ("source")
    // made every command that takes the scan refuse it.
    assert.deepEqual(state.scan.installed_models, [{ model_name: "mistral:latest", runtime: "ollama" }]);
    unmarkOllamaModelInstalled(state, "mistral:7b");
    assert.deepEqual(state.optimisticInstalledModels, []);
    assert.deepEqual(state.scan.installed_models, []);
  });

  test("lookups follow the installed list after a lookup, an append, a replacement and a new scan", () => {
    const state = { scan: scanWith([{ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5 }]), optimisticInstalledModels: [] };
    const ask = () => [
      isOllamaModelInstalled(state, "mistral"),
      installedOllamaCanonicalRef(state, "mistral:7b"),
      modelInstallSizeBudget(state, "qwen3:0.6b").source,
    ];
    assert.deepEqual(ask(), [false, "", "installed_model_size"]);
    // The list is appended to in place after a pull.
    markOllamaModelInstalled(state, "mistral:latest");
    assert.deepEqual(ask(), [true, "mistral:latest", "installed_model_size"]);
    unmarkOllamaModelInstalled(state, "mistral");
    assert.deepEqual(ask(), [false, "", "installed_model_size"]);
    state.scan = scanWith([{ model_name: "mistral", model_tag: "latest", size_gb: 4.1 }]);
    assert.deepEqual(ask(), [true, "mistral:latest", "parameter_count_estimate"]);
  });

  test("the first installed entry of a model wins, in list order, whichever alias matched", () => {
    const state = {
      scan: scanWith([
        { model_name: "mistral", model_tag: "7b" },
        { model_name: "qwen3", model_tag: "8b", size_gb: 5.2 },
        { model_name: "mistral", model_tag: "latest", size_gb: 4.1 },
        { model_name: "mistral", size_gb: 3.9 },
      ]),
    };
    assert.equal(installedOllamaCanonicalRef(state, "mistral:latest"), "mistral:7b");
    assert.equal(installedOllamaCanonicalRef(state, "mistral"), "mistral:latest");
    // The first matching entry that states a size gives it.
    assert.equal(modelInstallSizeBudget(state, "mistral:latest").estimated_download_gb, 4.1);
  });

  test("an install in progress is found by alias", () => {
    const state = { installingModels: { "qwen3:latest": true } };
    assert.equal(isOllamaModelInstalling(state, "qwen3"), true);
    assert.equal(isOllamaModelInstalling(state, "qwen3:8b"), false);
  });

  test("runtime of a model: its record first, then the runtimes of the scan", () => {
    const state = {
      scan: {
        runtimes: { ollama: { installed: false }, ollama_wsl: { installed: true } },
        installed_models: [{ model_name: "qwen3", model_tag: "8b", runtime: "ollama" }],
      },
    };
    assert.equal(defaultOllamaRuntime(state, "qwen3:8b"), "native");
    assert.equal(defaultOllamaRuntime(state, "mistral"), "wsl");
    assert.equal(defaultOllamaRuntime({ scan: null }, "mistral"), "native");
  });
});

describe("catalog references", () => {
  const cases = [
    [{ ollama: "Qwen3:14B" }, "qwen3:14b"],
    [{ command: "ollama run hermes3:8b" }, "hermes3:8b"],
    [{ ollama: "flux", kind: "image" }, ""],
    [{ ollama: "whisper-large-v3" }, ""],
    [{ ollama: "qwen3:8b", runtime_status: "ollama_watchlist" }, ""],
    [{ ollama: "qwen3:8b; rm -rf /" }, ""],
    [{ ollama: "-qwen" }, ""],
    ["library/model:q4_k_m", "library/model:q4_k_m"],
  ];
  for (const [model, expected] of cases) {
    test(JSON.stringify(model), () => assert.equal(actionableOllamaRef({ scan: null }, model), expected));
  }
});

describe("sizes and budgets", () => {
  const nameCases = [
    ["qwen3:0.6b", 0.6],
    ["qwen3-0_6b", 0.6],
    ["nous-hermes2-mixtral:8x7b", 26],
    ["llama3.1:8b-instruct-q4_K_M", 5.1],
    ["qwen3:32b", 20.5],
    ["tinymodel:0.5b", 0.5],
    ["qwen3:latest", null],
    ["model:0b", null],
  ];
  for (const [ref, expected] of nameCases) {
    test(`size of ${ref} from its name`, () => assert.equal(fallbackInstallModelSizeGb(ref), expected));
  }

  test("size labels: first matching row wins", () => {
    assert.equal(estimatedModelSizeLabel("nous-hermes2-mixtral:8x7b"), "26 Go (Q4_0)");
    assert.equal(estimatedModelSizeLabel("qwen3:14b"), "8-12 Go");
    assert.equal(estimatedModelSizeLabel("qwen3:0.6b"), "moins de 2 Go");
    assert.equal(estimatedModelSizeLabel("qwen2.5:1.5b"), "1-3 Go");
    assert.equal(estimatedModelSizeLabel("mistral"), "taille variable");
  });

  const compatibility = {
    compatibility: {
      model_recommendations: [
        { name: "Hermes 3", params: "8B", ollama: "hermes3:8b", vram_q4: 4.7 },
        { name: "Big", params: "70B", ollama: "big:latest", vram_q4: 20 },
      ],
    },
  };
  const budgetCases = [
    ["qwen3:0.6b", { estimated_download_gb: 0.6, estimated_upper_gb: 1, reserve_gb: 3, required_free_gb: 4, source: "parameter_count_estimate" }],
    ["hermes3:8b", { estimated_download_gb: 4.7, estimated_upper_gb: 5.5, reserve_gb: 6, required_free_gb: 11.5, source: "catalog_q4_proxy" }],
    ["big", { estimated_download_gb: 20, estimated_upper_gb: 23.6, reserve_gb: 10, required_free_gb: 33.6, source: "catalog_q4_proxy" }],
    ["mystery", { estimated_download_gb: null, estimated_upper_gb: null, reserve_gb: 8, required_free_gb: null, source: "unknown" }],
    ["qwen3:latest", { estimated_download_gb: 5.2, estimated_upper_gb: 6.1, reserve_gb: 6, required_free_gb: 12.1, source: "installed_model_size" }],
  ];
  for (const [ref, expected] of budgetCases) {
    test(`budget of ${ref}`, () => {
      const state = { compatibility, scan: scanWith([{ model_name: "qwen3", model_tag: "latest", size_gb: 5.2 }]) };
      assert.deepEqual(modelInstallSizeBudget(state, ref), expected);
    });
  }
});

describe("benchmark time limits", () => {
  const catalog = (size) => ({ compatibility: { models: [{ ollama: "model:x", vram_q4: size }] } });
  const cases = [
    ["small model", 4.7, { vram_gb: 24 }, 45],
    ["20 GB fits a 24 GB card", 20, { vram_gb: 24 }, 90],
    ["26 GB on 16 GB", 26, { vram_gb: 16 }, 120],
    ["26 GB without a known memory", 26, {}, 90],
    ["26 GB on 96 GB unified memory", 26, { vram_gb: 8, unified_memory: true, ram_gb: 96 }, 90],
  ];
  for (const [name, size, scan, expected] of cases) {
    test(name, () => assert.equal(benchmarkTimeoutSeconds({ compatibility: catalog(size), scan }, "model:x"), expected));
  }
  test("unified memory lends part of the RAM to the model", () => {
    assert.equal(effectiveModelMemoryGb({ vram_gb: 8, unified_memory: true, ram_gb: 64 }), 24);
    assert.equal(effectiveModelMemoryGb({ vram_gb: 8, unified_memory: false, ram_gb: 64 }), 8);
    assert.equal(effectiveModelMemoryGb({ unified_memory: true, ram_gb: 16 }), 0);
  });
});
