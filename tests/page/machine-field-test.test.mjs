// The field-test sheet: campaign profile inference and validity, the seven
// proofs, the export document and its file name.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { MACHINES, benchmark, ctxFor, scan, verdict } from "./machine-fixtures.mjs";
import {
  effectiveFieldTestProfile,
  fieldTestEntryPayload,
  fieldTestFileName,
  fieldTestMachineEntry,
  fieldTestProfile,
  fieldTestProfileIsValid,
  fieldTestProofStatus,
  inferFieldTestProfile,
} from "../../src/app/field-test/field-test.js";
import { capabilityPassportSummary } from "../../src/app/readiness/passport-state.js";
import { hardwareDoctorDocument } from "../../src/app/doctor/doctor.js";

const rtx3060 = (vram, ram) => scan({ gpu_name: "NVIDIA GeForce RTX 3060", vram_gb: vram, ram_gb: ram });

describe("profile inference", () => {
  const cases = [
    ["RTX 3060 12 GB", rtx3060(12, 32), "rtx_3060_12gb"],
    ["RTX 3060 8 GB with 32 GB RAM", rtx3060(8, 32), "unmatched"],
    ["RTX 3060 8 GB with 16 GB RAM", rtx3060(8, 16), "old_laptop"],
    ["1080 Ti without VRAM value", scan({ gpu_name: "GTX 1080 Ti", vram_gb: null }), "unmatched"],
    ["1080 Ti", MACHINES.gtx1080ti(), "core_i7_gtx_1080_ti"],
    ["VRAM measured 0", scan({ gpu_name: "Intel UHD", vram_gb: 0 }), "cpu_only"],
    ["RTX 4090", scan({ gpu_name: "RTX 4090", vram_gb: 24, ram_gb: 64 }), "rtx_4080_4090"],
    ["unified 96 GB", MACHINES.unified96(), "unmatched"],
    ["mobile CPU", scan({ gpu_name: "RTX 4070 Laptop GPU", vram_gb: 8, ram_gb: 32 }), "old_laptop"],
  ];
  for (const [name, machine, key] of cases) test(name, () => assert.equal(inferFieldTestProfile(machine), key));

  test("a stored choice outside the selectable keys reads as auto", () => {
    assert.deepEqual(effectiveFieldTestProfile(rtx3060(12, 32), "unmatched"), {
      selected: "auto",
      inferred: "rtx_3060_12gb",
      profile: "rtx_3060_12gb",
      source: "auto",
      label: "RTX 3060 12 Go",
    });
    assert.equal(effectiveFieldTestProfile(rtx3060(12, 32), "cpu_only").source, "manual");
  });
});

describe("profile validity", () => {
  const cpuRun = { runtime_processor: "cpu", runtime_evidence_source: "ollama_api_ps", runtime_gpu_offload_percent: 0 };
  const entryFor = (machine, selected, run) => fieldTestMachineEntry(ctxFor(machine, { benchmark: run }), selected);
  test("cpu_only by hand is valid only with a measured CPU run and no dedicated GPU", () => {
    const igpu = scan({ gpu_name: "Intel UHD Graphics 770", vram_gb: 0, ram_gb: 32 });
    assert.equal(fieldTestProfileIsValid(entryFor(igpu, "cpu_only", benchmark("qwen3:0.6b", cpuRun))), true);
    assert.equal(fieldTestProfileIsValid(entryFor(igpu, "auto", benchmark("qwen3:0.6b", cpuRun))), false, "inferred, not chosen");
    const gpuRun = { ...cpuRun, runtime_processor: "gpu", runtime_gpu_offload_percent: 100 };
    const entry = entryFor(igpu, "cpu_only", benchmark("qwen3:0.6b", gpuRun));
    assert.equal(fieldTestProfileIsValid(entry), false);
    assert.equal(fieldTestProofStatus(entry).missing.some((item) => item.label === "Profil matériel cohérent"), true);
    assert.equal(fieldTestProfileIsValid(entryFor(scan({ gpu_name: "GeForce GT 1030", vram_gb: 2 }), "cpu_only", benchmark("qwen3:0.6b", cpuRun))), false);
  });
  const table = [
    ["1080 Ti with an i7", "core_i7_gtx_1080_ti", { gpu: "NVIDIA GeForce GTX 1080 Ti", cpu: "Intel Core i7-7700K", vram_gb: 11 }, true],
    ["1080 Ti with a Ryzen", "core_i7_gtx_1080_ti", { gpu: "GTX 1080 Ti", cpu: "AMD Ryzen 5", vram_gb: 11 }, false],
    ["old laptop, 8 GB VRAM and 32 GB RAM", "old_laptop", { gpu: "RTX 3060", cpu: "i5", vram_gb: 8, ram_gb: 32 }, false],
    ["4080 with 16 GB", "rtx_4080_4090", { gpu: "RTX 4080", vram_gb: 16 }, true],
    ["unmatched", "unmatched", { gpu: "RTX 3060", vram_gb: 12 }, false],
  ];
  for (const [name, profile, fields, valid] of table) test(name, () => assert.equal(fieldTestProfileIsValid({ profile, ...fields }), valid));
});

describe("seven proofs", () => {
  const complete = {
    scan_ok: true,
    profile: "rtx_3060_12gb",
    gpu: "RTX 3060",
    vram_gb: 12,
    benchmark_tokens_per_second: 40,
    benchmark_elapsed_ms: 200,
    nivalune_ok: true,
    dialogue_ok: true,
    arena_ok: true,
    report_ok: true,
    share_url: "https://kelvanor.example/r/abc",
  };
  test("a complete entry passes every check", () => {
    const status = fieldTestProofStatus(complete);
    assert.equal(status.complete, true);
    assert.equal(status.checks.length, 7);
  });
  const broken = [
    ["150 ms benchmark", { benchmark_elapsed_ms: 150 }, "benchmark"],
    ["share link on another site", { share_url: "https://kelvanor.example.evil/r/abc" }, "report"],
    ["share link over http", { share_url: "http://kelvanor.example/r/abc" }, "report"],
    ["share link outside /r/", { share_url: "https://kelvanor.example/compte" }, "report"],
    ["no scan", { scan_ok: false }, "scan"],
  ];
  for (const [name, change, key] of broken) {
    test(name, () => assert.equal(fieldTestProofStatus({ ...complete, ...change }).next.key, key));
  }
});

describe("entry and export", () => {
  test("the entry reads the scan, the doctor and the benchmark, with defaults elsewhere", () => {
    const machine = MACHINES.rtx3060();
    const ctx = ctxFor(machine, { compatibility: verdict(), benchmark: benchmark("qwen3:0.6b", { machine_key: machine.machine_key }) });
    const entry = fieldTestMachineEntry(ctx, "auto");
    assert.equal(entry.profile, "rtx_3060_12gb");
    assert.deepEqual(entry.hardware_provenance, { ram_gb: "wmi", vram_gb: "nvidia-smi" });
    assert.equal(entry.hardware_doctor.runtime_driver_intelligence.backend, "cuda");
    assert.equal(entry.benchmark_tokens_per_second, 42.5);
    assert.equal(entry.report_ok, false, "no share link yet");
    assert.equal(entry.upgrade_digital_twin_decision, "not_simulated");
    assert.match(entry.first_30s.summary, /^NVIDIA GeForce RTX 3060 · 12 Go VRAM · 32 Go RAM \| score absent \| /);
  });
  test("the passport members say whether a current passport exists", () => {
    const machine = MACHINES.rtx3060();
    const passport = { schema: "kelvanor.ai_capability_passport.v1", binding: { machine_key: machine.machine_key }, integrity: { digest: "d" } };
    const read = (summary) => {
      const entry = fieldTestMachineEntry(ctxFor(machine, { neighbours: { passportSummarySource: () => summary } }), "auto");
      return [entry.capability_passport_ok, entry.capability_passport_schema, entry.capability_passport_digest];
    };
    assert.deepEqual(read(capabilityPassportSummary(passport, true)), [true, "kelvanor.ai_capability_passport.v1", "d"]);
    assert.deepEqual(read(capabilityPassportSummary(passport, false)), [false, "", ""]);
  });
  test("a machine without GPU name or VRAM reads as undetermined", () => {
    const entry = fieldTestMachineEntry(ctxFor(scan({ gpu_name: null, vram_gb: null })), "auto");
    assert.deepEqual([entry.gpu, entry.hardware_provenance.vram_gb], ["GPU non déterminé", "not_detected"]);
    // The doctor still diagnoses it, with the score its panel shows.
    assert.equal(entry.hardware_doctor.score, hardwareDoctorDocument(ctxFor(scan({ gpu_name: null, vram_gb: null }))).score);
  });
  test("the payload wraps one machine with the campaign schema", () => {
    const ctx = ctxFor(MACHINES.rtx3060());
    const payload = fieldTestEntryPayload(ctx, fieldTestMachineEntry(ctx, "auto"));
    assert.equal(payload.schema, "kelvanor.local_tarvelo_field_tests.v1");
    assert.equal(payload.app_version, "0.1.1");
    assert.equal(payload.machines.length, 1);
  });
  test("file names keep only safe characters", () => {
    assert.equal(fieldTestFileName("RTX_3060 12gb"), "kelvanor-field-test-rtx_3060-12gb.json");
    assert.equal(fieldTestFileName(""), "kelvanor-field-test-machine.json");
  });
  test("next actions: runtime first, then the recommended model, then the account", () => {
    const ctx = ctxFor(scan({ gpu_name: "RTX 3060", vram_gb: 12, runtimes: { ollama: { installed: false } } }), {
      compatibility: verdict({ model_recommendations: [{ name: "Hermes", ollama: "hermes3:8b" }] }),
    });
    assert.deepEqual(fieldTestProfile(ctx).nextActions, [
      "Installer Ollama Windows ou préparer Ollama dans WSL, puis relancer le scan.",
      "Tester le modèle recommandé : hermes3:8b.",
      "Copier le rapport Arena ou sauvegarder la machine dans le compte.",
    ]);
  });
});

describe("machine replay snapshot", () => {
  test("a unified machine keeps shared memory apart from dedicated VRAM", async () => {
    const { machineReplaySnapshot } = await import("../../src/app/field-test/machine-replay.js");
    const snapshot = machineReplaySnapshot(ctxFor(MACHINES.unified64(), { compatibility: verdict() }), "strix", {
      candidates: [{ ref: "qwen3:8b", score: 80 }],
      ui: { vram: "64 Go unifiée" },
    });
    assert.equal(snapshot.schema, "kelvanor.machine_replay_snapshot.v1");
    assert.deepEqual([snapshot.machine.vram_display, snapshot.machine.effective_model_memory_gb], ["64 Go unifiée", 24]);
    assert.deepEqual([snapshot.runtime.memory_model, snapshot.runtime.dedicated_vram_gb, snapshot.runtime.backend], ["unified", null, "vulkan"]);
    assert.equal(snapshot.truth.shared_memory_not_claimed_as_dedicated_vram, true);
    assert.deepEqual(snapshot.recommendation.candidates, [{ ref: "qwen3:8b", score: 80, installed: false, resources: null }]);
  });
  test("an unknown GPU is never reported as CPU-only", async () => {
    const { machineReplaySnapshot } = await import("../../src/app/field-test/machine-replay.js");
    const snapshot = machineReplaySnapshot(ctxFor(MACHINES.noGpu()), "unknown-gpu");
    assert.deepEqual([snapshot.truth.gpu_unknown, snapshot.truth.unknown_gpu_not_cpu_only, snapshot.field.inferred_profile], [true, true, "unmatched"]);
    assert.equal(snapshot.doctor.score, hardwareDoctorDocument(ctxFor(MACHINES.noGpu())).score);
  });
});
