// The account panel's addresses, pairing poll and updates list.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";
import { installFakeIntervals } from "./support/fake-intervals.mjs";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
const text = await import("../../src/app/account/account-text.js");
const { beginPairingPolling, pairing, stopPairingPolling } = await import("../../src/app/account/account-view.js");
const { shellServiceOrigin } = await import("../../src/app/bootstrap-core.js");

const ORIGIN = "https://service.test";

describe("maker's site addresses", () => {
  const cases = [
    ["/compte", `${ORIGIN}/compte`, `${ORIGIN}/compte`],
    ["compte", `${ORIGIN}compte`, `${ORIGIN}/compte`],
    ["https://other.test/x", "https://other.test/x", "https://other.test/x"],
    ["http://127.0.0.1:9/x", "http://127.0.0.1:9/x", "http://127.0.0.1:9/x"],
    ["httpfoo", "httpfoo", `${ORIGIN}/httpfoo`],
    ["", ORIGIN, ""],
  ];
  for (const [path, absolute, kelvanor] of cases) {
    test(`"${path}"`, () => {
      assert.equal(text.absolutize(path, ORIGIN), absolute);
      assert.equal(text.absoluteKelvanorUrl(path, ORIGIN), kelvanor);
    });
  }

  test("the share address prefers the full one, then the path, then the account page", () => {
    assert.equal(text.shareReportUrl({ absolute_url: "https://s.test/r/a", share_url: "/r/b" }, ORIGIN), "https://s.test/r/a");
    assert.equal(text.shareReportUrl({ share_url: "/r/b" }, ORIGIN), `${ORIGIN}/r/b`);
    assert.equal(text.shareReportUrl({}, ORIGIN), `${ORIGIN}/compte`);
    assert.equal(text.pairingAddress({}, ORIGIN), `${ORIGIN}/desktop/pair`);
  });

  test("the shell hands over an origin only in its plain form", () => {
    const scope = (origin) => ({ __KELVANOR_SHELL__: { config: { serviceOrigin: origin } } });
    assert.equal(shellServiceOrigin(scope("http://127.0.0.1:8123")), "http://127.0.0.1:8123");
    assert.equal(shellServiceOrigin(scope("https://kelvanor.example")), "https://kelvanor.example");
    for (const bad of ["https://a.test/path", "javascript:alert(1)", "https://a.test\" onload", 7]) {
      assert.equal(shellServiceOrigin(scope(bad)), undefined);
    }
    assert.equal(shellServiceOrigin({}), undefined);
  });
});

describe("pairing poll", () => {
  test("40 claims every 3 s, then the 41st tick stops with the warning", () => {
    const clock = installFakeIntervals();
    let claims = 0;
    pairing.pending = { code: "AB", poll_token: "p" };
    beginPairingPolling({ claim: () => (claims += 1) });
    clock.tick(2999);
    assert.equal(claims, 0);
    clock.tick(1);
    assert.equal(claims, 1);
    clock.tick(39 * 3000);
    assert.equal(claims, 40);
    assert.notEqual(pairing.pollTimer, null);
    clock.tick(3000);
    assert.equal(claims, 40);
    assert.equal(pairing.pollAttempts, 41);
    assert.equal(pairing.pollTimer, null);
    clock.tick(30000);
    assert.equal(claims, 40);
  });

  test("a start reply without code or poll token stops at the first tick", () => {
    const clock = installFakeIntervals();
    let claims = 0;
    pairing.pending = { code: "AB" };
    beginPairingPolling({ claim: () => (claims += 1) });
    clock.tick(3000);
    assert.equal(claims, 0);
    assert.equal(pairing.pollTimer, null);
    stopPairingPolling();
  });

  test("a new poll replaces the running one", () => {
    const clock = installFakeIntervals();
    let claims = 0;
    pairing.pending = { code: "AB", poll_token: "p" };
    beginPairingPolling({ claim: () => (claims += 1) });
    clock.tick(6000);
    beginPairingPolling({ claim: () => (claims += 1) });
    clock.tick(3000);
    assert.equal(claims, 3);
    assert.equal(pairing.pollAttempts, 1);
    stopPairingPolling();
  });
});

describe("updates list", () => {
  const helpers = { runtimeLabel: () => "ollama", modelTitle: (model) => model?.name ?? "" };
  const machine = (id, extra = {}) => ({ machine_id: id, name: `PC ${id}`, ...extra });

  test("the first six machines, with their fallbacks", () => {
    const entries = text.desktopUpdateEntries({ ok: true, updates: Array.from({ length: 10 }, (_, i) => machine(i + 1)) }, helpers);
    assert.equal(entries.length, 6);
    assert.deepEqual(entries[0], {
      machineId: 1,
      title: "PC 1 - --/100",
      lines: ["GPU inconnu - VRAM inconnue - 0 Go RAM", "Watchlist à jour"],
      commands: [],
      guide: null,
    });
    assert.equal(text.desktopUpdateEntries({}, helpers).length, 0);
  });

  test("a full entry shows its models, upgrade, commands and first guide", () => {
    const [entry] = text.desktopUpdateEntries(
      {
        updates: [
          machine(3, {
            gpu_name: "RTX 3090",
            vram_gb: 24,
            ram_gb: 64,
            score: { score: 97 },
            new_models: [{ name: "Qwen 3" }, { name: "Hermes 3" }, { name: "Third" }],
            primary_upgrade: { name: "SSD" },
            score_after_primary_upgrade: { score: 99 },
            unlocked_by_primary_upgrade: [{ name: "A" }, { name: "B" }, { name: "C" }, { name: "D" }],
            recommended_commands: [{ ollama: "qwen3:8b" }, { command: "ollama ps" }, { ollama: "x" }],
            buying_guides: [{ url: "/blog/vram" }, { title: "second" }],
          }),
        ],
      },
      helpers,
    );
    assert.equal(entry.title, "PC 3 - 97/100");
    assert.deepEqual(entry.lines, [
      "RTX 3090 - 24 Go VRAM - 64 Go RAM",
      "Nouveaux modèles: Qwen 3, Hermes 3",
      "Upgrade prioritaire: SSD",
      "Score après upgrade: 99/100",
      "Débloque: A, B, C",
    ]);
    assert.deepEqual(entry.commands, [
      { ollama: "qwen3:8b", command: "ollama run qwen3:8b", label: "ollama run qwen3:8b" },
      { ollama: "", command: "ollama ps", label: "ollama ps" },
    ]);
    assert.deepEqual(entry.guide, { url: "https://kelvanor.example/blog/vram", title: "Guide Kelvanor" });
  });

  test("the catalog status gets the first eight new models of all machines", () => {
    const many = (n) => Array.from({ length: n }, (_, i) => ({ name: `m${i}` }));
    const models = text.updatesNewModels({ updates: [{ new_models: many(5) }, { new_models: many(5) }] });
    assert.equal(models.length, 8);
  });
});

describe("feedback context", () => {
  test("says what the page holds, with empty texts for what it lacks", () => {
    assert.deepEqual(text.feedbackContext({ hasScan: true, machineId: null }), {
      app_surface: "local-tarvelo",
      release_label: "",
      catalog_version: "",
      has_scan: true,
      has_compatibility: false,
      last_synced_machine_id: null,
    });
  });
});
