// The scan's installed-model records keep one member per field: the backend
// reads "name", "tag" and "source" as the same fields as "model_name",
// "model_tag" and "runtime", and refuses a record that carries both.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { scanWithSingleModelFields } from "../../src/app/machine/scan-model-records.js";
import { markOllamaModelInstalled } from "../../src/app/ollama/model-refs.js";

// The pairs the backend's installed-model reader treats as one field.
const PAIRS = [
  ["model_name", "name"],
  ["model_tag", "tag"],
  ["runtime", "source"],
];
const doubledFields = (record) => PAIRS.filter(([own, alias]) => own in record && alias in record).map(([own]) => own);

describe("installed-model records of the scan", () => {
  const cases = [
    ["the record an earlier page added", { name: "qwen3:0.6b", source: "ollama", runtime: "ollama" }, { name: "qwen3:0.6b", runtime: "ollama" }],
    ["a record with differing runtimes keeps the scan's own", { model_name: "qwen3", runtime: "wsl", source: "ollama-wsl" }, { model_name: "qwen3", runtime: "wsl" }],
    ["every pair at once", { model_name: "a", name: "a", model_tag: "1b", tag: "1b", runtime: "ollama", source: "ollama" }, { model_name: "a", model_tag: "1b", runtime: "ollama" }],
    ["an alias alone stays", { name: "qwen3:0.6b", source: "ollama" }, { name: "qwen3:0.6b", source: "ollama" }],
  ];
  for (const [name, record, expected] of cases) {
    test(name, () => {
      const scan = { machine_key: "m1", installed_models: [{ model_name: "hermes3", model_tag: "8b", runtime: "ollama" }, record] };
      const repaired = scanWithSingleModelFields(scan);
      assert.deepEqual(repaired.installed_models[1], expected);
      assert.deepEqual(repaired.installed_models[0], scan.installed_models[0]);
      assert.equal(repaired.machine_key, "m1");
      assert.deepEqual(doubledFields(scan.installed_models[1]).length > 0, repaired !== scan, "a scan is copied only when it changes");
    });
  }

  test("a scan without a list, or no scan, is left as it is", () => {
    for (const scan of [null, { machine_key: "m1" }, { installed_models: "?" }]) assert.equal(scanWithSingleModelFields(scan), scan);
  });

  test("a model installed since the scan joins its list with each field once", () => {
    const work = { scan: { installed_models: [] }, optimisticInstalledModels: [] };
    markOllamaModelInstalled(work, "qwen3:0.6b");
    assert.equal(work.scan.installed_models.length, 1);
    assert.deepEqual(doubledFields(work.scan.installed_models[0]), []);
    assert.equal(scanWithSingleModelFields(work.scan), work.scan);
  });
});
