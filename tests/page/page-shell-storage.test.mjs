// Stored lists: one reader with a size cap for every key, and the benchmark
// history's own rule for its elements on top of it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { readStoredList, readStoredText } from "../../src/app/shell/page-storage.js";
import { readBenchmarkHistory } from "../../src/app/benchmark/benchmark-lookups.js";
import { BENCHMARK_HISTORY_KEY } from "../../src/app/constants.js";

const stored = new Map();
globalThis.localStorage = {
  getItem: (key) => (stored.has(key) ? stored.get(key) : null),
  setItem: (key, value) => stored.set(key, String(value)),
};

function storeAs(key, text) {
  stored.clear();
  if (text !== undefined) stored.set(key, text);
}

describe("readStoredList", () => {
  const cases = [
    { label: "missing key", text: undefined, list: [] },
    { label: "empty text", text: "", list: [] },
    { label: "not JSON", text: "[{", list: [] },
    { label: "an object", text: '{"0":{"id":1}}', list: [] },
    { label: "a number", text: "42", list: [] },
    { label: "an array, elements untouched", text: '[{"id":1},null,3]', list: [{ id: 1 }, null, 3] },
    { label: "exactly at the cap", text: '["abcd"]', maxBytes: 8, list: ["abcd"] },
    { label: "one byte over the cap", text: '["abcde"]', maxBytes: 8, list: [] },
    // "é" is two bytes in UTF-8 though one code unit: the cap counts bytes.
    { label: "over the cap in bytes, not in characters", text: '["éé"]', maxBytes: 7, list: [] },
    { label: "multi-byte text within the cap", text: '["éé"]', maxBytes: 8, list: ["éé"] },
  ];
  for (const { label, text, maxBytes, list } of cases) {
    test(label, () => {
      storeAs("key", text);
      assert.deepEqual(readStoredList("key", maxBytes === undefined ? undefined : { maxBytes }), list);
    });
  }

  test("a storage that refuses to be read reads as absent", () => {
    const kept = globalThis.localStorage;
    globalThis.localStorage = {
      getItem: () => {
        throw new Error("SecurityError");
      },
    };
    try {
      assert.deepEqual(readStoredList("key"), []);
      assert.equal(readStoredText("key"), null);
    } finally {
      globalThis.localStorage = kept;
    }
  });
});

describe("benchmark history reader", () => {
  test("newest first as stored; elements that are not entries are skipped; unreadable text is empty", () => {
    storeAs(BENCHMARK_HISTORY_KEY, JSON.stringify([{ model: "b" }, null, [1], "x", { model: "a" }]));
    assert.deepEqual(readBenchmarkHistory(), [{ model: "b" }, { model: "a" }]);
    storeAs(BENCHMARK_HISTORY_KEY, '{"model":"a"}');
    assert.deepEqual(readBenchmarkHistory(), []);
  });
});
