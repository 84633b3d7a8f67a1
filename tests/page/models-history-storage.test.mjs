// The benchmark history and the prompt library in page storage, through the
// page's own writers: unreadable texts, limits, duplicates, a declined
// consent, a refused write and a declined clear.
import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";

const stored = new Map();
let refuseWrites = false;
globalThis.localStorage = {
  getItem: (key) => (stored.has(key) ? stored.get(key) : null),
  setItem: (key, value) => {
    if (refuseWrites) throw new Error("QuotaExceededError");
    stored.set(key, String(value));
  },
};
let confirmAnswer = false;
globalThis.window = { confirm: () => confirmAnswer };
globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = { STANDARD_PROMPT: "standard" };

await import("./support/model-facts-handed-in.mjs");
const { BENCHMARK_HISTORY_KEY, PROMPT_LIBRARY_KEY } = await import("../../src/app/constants.js");
const history = await import("../../src/app/benchmark/benchmark-history-view.js");
const library = await import("../../src/app/nivalune/prompt-library-view.js");
const { readBenchmarkHistory } = await import("../../src/app/benchmark/benchmark-lookups.js");

const archived = [];
const keepArchive = async (entry) => archived.push(entry);
let archive = keepArchive;
history.HISTORY_ARCHIVE.archive = (entry) => archive(entry);

const stamp = (key) => JSON.parse(stored.get(key) ?? "null");

beforeEach(() => {
  stored.clear();
  archived.length = 0;
  refuseWrites = false;
  confirmAnswer = false;
  archive = keepArchive;
});

describe("readers", () => {
  const cases = [
    ["not JSON", "[{"],
    ["a JSON object", '{"0":{"model":"m"}}'],
    ["a JSON text", '"m"'],
  ];
  for (const [label, text] of cases) {
    test(`${label} reads as an empty history and library`, () => {
      stored.set(BENCHMARK_HISTORY_KEY, text);
      stored.set(PROMPT_LIBRARY_KEY, text);
      assert.deepEqual(readBenchmarkHistory(), []);
      assert.deepEqual(library.readPromptLibrary(), []);
    });
  }
});

describe("saveBenchmarkHistoryEntry", () => {
  test("81 saves keep 80, newest first, each handed to the archive", () => {
    for (let index = 1; index <= 81; index += 1) history.saveBenchmarkHistoryEntry({ model: "qwen3:8b", created_at_ms: index });
    const kept = stamp(BENCHMARK_HISTORY_KEY);
    assert.equal(kept.length, 80);
    assert.equal(kept[0].created_at_ms, 81);
    assert.equal(kept.at(-1).created_at_ms, 2);
    assert.equal(archived.length, 81);
    assert.deepEqual(archived.at(-1), kept[0]);
  });

  test("a record without a model and a declined consent are not runs", () => {
    assert.equal(history.saveBenchmarkHistoryEntry({ success: true }), null);
    assert.equal(history.saveBenchmarkHistoryEntry(null), null);
    assert.equal(
      history.saveBenchmarkHistoryEntry({ model: "m", success: false, error: "benchmark_cancelled_by_user: refusé dans la boîte de dialogue" }),
      null,
    );
    assert.equal(stored.has(BENCHMARK_HISTORY_KEY), false);
    assert.equal(archived.length, 0);
  });

  test("a refused write reaches the caller and archives nothing", () => {
    refuseWrites = true;
    assert.throws(() => history.saveBenchmarkHistoryEntry({ model: "m" }), /stockage local/);
    assert.equal(archived.length, 0);
  });

  test("an archive that fails, late or at once, only warns on the console", async () => {
    const kept = console.warn;
    const warnings = [];
    console.warn = (error) => warnings.push(String(error));
    try {
      archive = async () => {
        throw new Error("archive late");
      };
      assert.ok(history.saveBenchmarkHistoryEntry({ model: "a" }));
      archive = () => {
        throw new Error("archive at once");
      };
      assert.ok(history.saveBenchmarkHistoryEntry({ model: "b" }));
      await new Promise((resolve) => {
        setTimeout(resolve, 0);
      });
      assert.equal(stamp(BENCHMARK_HISTORY_KEY).length, 2);
      assert.deepEqual(warnings.sort(), ["Error: archive at once", "Error: archive late"]);
    } finally {
      console.warn = kept;
    }
  });

  test("a declined clear leaves the history; an accepted one empties it", () => {
    history.saveBenchmarkHistoryEntry({ model: "m" });
    const before = stored.get(BENCHMARK_HISTORY_KEY);
    history.clearBenchmarkHistory();
    assert.equal(stored.get(BENCHMARK_HISTORY_KEY), before);
    confirmAnswer = true;
    history.clearBenchmarkHistory();
    assert.deepEqual(stamp(BENCHMARK_HISTORY_KEY), []);
  });
});

describe("prompt library", () => {
  const result = (optimized, raw = "Résume ce texte") => ({ raw, optimized, before: { score: 12 }, after: { score: 68 }, model: "qwen3:8b" });

  test("the same optimised text saved twice is one entry", () => {
    library.savePromptToLibrary(result("A"));
    library.savePromptToLibrary(result("B"));
    library.savePromptToLibrary(result("A", "autre"));
    assert.deepEqual(
      stamp(PROMPT_LIBRARY_KEY).map((entry) => [entry.optimized, entry.raw]),
      [
        ["A", "autre"],
        ["B", "Résume ce texte"],
      ],
    );
  });

  test("41 saves keep 40, newest first", () => {
    for (let index = 1; index <= 41; index += 1) library.savePromptToLibrary(result(`prompt ${index}`));
    const kept = stamp(PROMPT_LIBRARY_KEY);
    assert.equal(kept.length, 40);
    assert.equal(kept[0].optimized, "prompt 41");
    assert.equal(kept.at(-1).optimized, "prompt 2");
  });

  test("a refused write keeps the stored library and answers no entry", () => {
    library.savePromptToLibrary(result("A"));
    const before = stored.get(PROMPT_LIBRARY_KEY);
    refuseWrites = true;
    assert.equal(library.savePromptToLibrary(result("B")), null);
    assert.equal(stored.get(PROMPT_LIBRARY_KEY), before);
  });

  test("delete by id, and a declined clear", () => {
    const first = library.savePromptToLibrary(result("A"));
    stored.set(PROMPT_LIBRARY_KEY, JSON.stringify([{ ...first, id: "prompt-1" }, { ...first, id: "prompt-2", optimized: "B" }]));
    library.deletePromptLibraryItem("prompt-1");
    assert.deepEqual(stamp(PROMPT_LIBRARY_KEY).map((entry) => entry.id), ["prompt-2"]);
    library.deletePromptLibraryItem("absent");
    assert.equal(stamp(PROMPT_LIBRARY_KEY).length, 1);
    library.clearPromptLibrary();
    assert.equal(stamp(PROMPT_LIBRARY_KEY).length, 1);
    confirmAnswer = true;
    library.clearPromptLibrary();
    assert.deepEqual(stamp(PROMPT_LIBRARY_KEY), []);
  });
});
