// The shell's demo fixtures: fresh objects on every call, the replay merges,
// the legacy-GPU variant, and demo results bound to the current scan.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
const fixtures = await import("../../src/app/automation/demo-fixtures.js");
const { forgetDiagnosis, restoreScan } = await import("../../src/app/machine/machine-slices.js");
const { showBenchmark } = await import("../../src/app/benchmark/current-benchmark.js");
const { forgetSyncedMachine, selectAccountMachine } = await import("../../src/app/account/account-link.js");

describe("fresh objects", () => {
  const builders = [
    "demoScan",
    "demoCompatibility",
    "demoCompatibilityForLegacyGpu",
    "machineReplayScan",
    "machineReplayCompatibility",
    "demoSnapshot",
    "demoSync",
    "demoShareReport",
    "demoFeedback",
    "demoPairing",
    "demoClaim",
    "demoDesktopManifest",
    "demoContentSignals",
    "demoDesktopUpdates",
  ];
  for (const name of builders) {
    test(`${name}: changing one result leaves the next call untouched`, () => {
      const first = fixtures[name]();
      const second = fixtures[name]();
      assert.notEqual(first, second);
      const before = JSON.stringify(second);
      first.changed = true;
      for (const value of Object.values(first)) if (value && typeof value === "object") value.changed = true;
      assert.equal(JSON.stringify(fixtures[name]()).length, before.length);
      assert.equal(JSON.stringify(second), before);
    });
  }
});

describe("machine replay", () => {
  test("empty overrides: the demo scan without its installed models", () => {
    const scan = fixtures.machineReplayScan();
    assert.deepEqual(scan.installed_models, []);
    assert.equal(scan.name, "RTX 3090 / Ryzen 9");
    assert.equal(scan.raw_scan.gpu_probe.driver_version, "576.80");
  });

  test("a null GPU probe becomes an empty probe; the other probes stay the demo's", () => {
    const scan = fixtures.machineReplayScan({ raw_scan: { gpu_probe: null } });
    assert.deepEqual(scan.raw_scan.gpu_probe, {});
    assert.equal(scan.raw_scan.memory_probe.memory_type, "DDR5");
    assert.equal(scan.raw_scan.motherboard_probe.product, "MPG X870E CARBON WIFI");
  });

  test("one WSL field overridden keeps every other demo WSL field", () => {
    const scan = fixtures.machineReplayScan({ runtimes: { wsl: { state: "wsl_missing" } } });
    assert.equal(scan.runtimes.wsl.state, "wsl_missing");
    assert.equal(scan.runtimes.wsl.install_command, "wsl.exe --install");
    assert.equal(scan.runtimes.ollama.installed, true);
  });

  test("compatibility: demo recommendations by default, exactly the catalog when given", () => {
    const base = fixtures.machineReplayCompatibility().compatibility;
    assert.equal(base.model_recommendations.length, 6);
    assert.equal(base.blocked_next.length, 1);
    assert.deepEqual(base.upgrades, []);
    const catalog = [{ name: "Seul", ollama: "seul:1b" }];
    assert.deepEqual(fixtures.machineReplayCompatibility({ score: 12 }, catalog).compatibility.model_recommendations, catalog);
  });

  test("legacy GPU: score 54, Qwen 3 32B blocked first, a GPU then a RAM upgrade", () => {
    const compatibility = fixtures.demoCompatibilityForLegacyGpu().compatibility;
    assert.equal(compatibility.score, 54);
    assert.deepEqual(compatibility.blocked_next.map((entry) => `${entry.name} ${entry.params}`), ["Qwen 3 32B", "Llama 4 Maverick 109B MoE"]);
    assert.deepEqual(compatibility.upgrades.map((entry) => entry.component), ["gpu", "ram"]);
  });
});

describe("results that follow the page", () => {
  test("the standard prompt's digest is the engine prompt's SHA-256", () => {
    const digest = createHash("sha256").update(engine.STANDARD_PROMPT, "utf8").digest("hex");
    assert.equal(fixtures.STANDARD_PROMPT_SHA256, digest);
  });

  test("demo benchmark: demo-local without a scan, the scan's key after one, with a proof card", () => {
    forgetDiagnosis();
    const loose = fixtures.demoBenchmark("qwen3:0.6b");
    assert.equal(loose.machine_key, "demo-local");
    assert.equal(loose.benchmark_protocol_v2.eligibility.local_measured_proof, true);
    assert.ok(loose.proof_card_v1);
    restoreScan({ ...fixtures.demoScan(), machine_key: "machine-abc" });
    assert.equal(fixtures.demoBenchmark("qwen3:0.6b").machine_key, "machine-abc");
    forgetDiagnosis();
  });

  test("a fresh snapshot holds the demo scan, compatibility and a qwen3:8b result", () => {
    forgetDiagnosis();
    showBenchmark(null);
    const snapshot = fixtures.demoSnapshot();
    assert.equal(snapshot.id, "snapshot-demo");
    assert.equal(snapshot.scan.machine_key, "demo-local");
    assert.equal(snapshot.compatibility.compatibility.score, 96);
    assert.equal(snapshot.benchmark.model, "qwen3:8b");
    assert.equal("name" in snapshot, false);
  });

  test("feedback before any sync has no machine; after one it follows it", () => {
    forgetSyncedMachine();
    assert.deepEqual(fixtures.demoFeedback().feedback, { id: 1, machine_id: null, category: "detection", status: "new" });
    selectAccountMachine(7);
    assert.equal(fixtures.demoFeedback().feedback.machine_id, 7);
  });

  test("the demo manifest has no feedback flag and no endpoints", () => {
    const manifest = fixtures.demoDesktopManifest();
    assert.equal("feedback" in manifest.features, false);
    assert.equal("endpoints" in manifest, false);
  });
});
