// Whether a model lighter than the measured one is offered: weights read from
// the references' tags, the installed models, the verdict's models and the
// starter model counted.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { lighterModelAvailable, lighterModelOffered, referenceBillions } from "../../src/app/verdict/lighter-model.js";

describe("lighter model", () => {
  test("weights named by a reference's tag", () => {
    const cases = [
      ["qwen3:0.6b", 0.6],
      ["llama3.2:1b", 1],
      ["qwen2.5:1.5b-instruct", 1.5],
      ["mistral:7b-instruct-q4_K_M", 7],
      ["qwen3:latest", null],
      ["gemma3n:e2b", null],
      ["qwen3", null],
      [null, null],
    ];
    for (const [ref, weight] of cases) assert.equal(referenceBillions(ref), weight, String(ref));
  });

  test("offered only when a named weight is below the measured one; an unknown weight keeps the advice", () => {
    assert.equal(lighterModelOffered("qwen3:0.6b", ["qwen3:0.6b", "llama3.2:1b", "qwen3:latest"]), false);
    assert.equal(lighterModelOffered("llama3.2:1b", ["qwen3:0.6b"]), true);
    assert.equal(lighterModelOffered("qwen3:latest", []), true);
  });

  test("the page's offer: the starter model, the installed ones and the verdict's", () => {
    const facts = (installed, offers) => ({
      scan: { installed_models: installed },
      compatibility: { compatibility: { model_recommendations: offers } },
      benchmark: null,
      installingModels: {},
      optimisticInstalledModels: [],
    });
    assert.equal(lighterModelAvailable(facts([], []), "qwen3:0.6b"), false);
    assert.equal(lighterModelAvailable(facts([], []), "llama3.2:1b"), true, "the starter model is always offered");
    assert.equal(lighterModelAvailable(facts([{ model_name: "qwen2.5", model_tag: "0.5b" }], []), "qwen3:0.6b"), true);
    assert.equal(lighterModelAvailable(facts([], [{ name: "SmolLM2", ollama: "smollm2:0.36b" }]), "qwen3:0.6b"), true);
  });
});
