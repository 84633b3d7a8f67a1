// Removing an installed model: only the exact reference typed confirms; the
// browser demo answers the removal as the window would, and the model leaves
// the page's lists.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();
await import("../../src/app/page-backend.js");
// The page as composed: the removal clears the router above it through what
// the composition hands in.
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const { modelFacts } = await import("../../src/app/page-facts.js");
const { deleteInstalledModel, removalConfirmed } = await import("../../src/app/runtime/model-removal.js");
const { isOllamaModelInstalled } = await import("../../src/app/ollama/model-refs.js");
const { restoreScan } = await import("../../src/app/machine/machine-slices.js");

describe("model removal", () => {
  test("only the exact reference confirms", () => {
    const cases = [
      ["qwen3:8b", true],
      ["qwen3", false],
      ["QWEN3:8B", false],
      [" qwen3:8b", false],
      ["", false],
      [null, false],
    ];
    for (const [typed, confirmed] of cases) assert.equal(removalConfirmed("qwen3:8b", typed), confirmed, String(typed));
  });

  test("a wrong answer keeps the model and calls nothing; the right one removes it", async () => {
    restoreScan({ installed_models: [{ name: "qwen3:8b", runtime: "ollama" }, { name: "llama3.1:8b", runtime: "ollama" }] });
    const asked = [];
    let answer = "qwen3";
    window.prompt = (text) => {
      asked.push(text);
      return answer;
    };
    assert.equal(await deleteInstalledModel("qwen3:8b"), null);
    assert.equal(isOllamaModelInstalled(modelFacts(), "qwen3:8b"), true);
    assert.match(asked[0], /Tape exactement « qwen3:8b »/);

    answer = "qwen3:8b";
    const result = await deleteInstalledModel("qwen3:8b");
    assert.deepEqual(result, { success: true, model: "qwen3:8b", output_preview: "Démo navigateur" });
    assert.equal(isOllamaModelInstalled(modelFacts(), "qwen3:8b"), false);
    assert.equal(isOllamaModelInstalled(modelFacts(), "llama3.1:8b"), true);
    delete window.prompt;
  });
});
