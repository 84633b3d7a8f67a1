// The hardware doctor against the shipped runtime-driver matrix: backend and
// tier per GPU family, driver minimum, runtime evidence from benchmarks, the
// score arithmetic and the action list.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { MACHINES, MATRIX, benchmark, ctxFor, scan } from "./machine-fixtures.mjs";
import { hardwareDoctorAnalysis, hardwareDoctorDocument, hardwareDoctorSnapshot, hardwareDoctorSummaryLines } from "../../src/app/doctor/doctor.js";
import { motherboardRamAdvice } from "../../src/app/doctor/doctor-labels.js";
import { doctorRuntimeEvidence, runtimeDriverIntelligence } from "../../src/app/doctor/doctor-runtime.js";
import { offlineRuntimeDriverMatrix } from "../../src/app/bootstrap-core.js";

const check = (analysis, label) => analysis.checks.find((item) => item.label === label);
const proven = (processor, offload, fields = {}) =>
  benchmark("qwen3:0.6b", { runtime_processor: processor, runtime_evidence_source: "ollama_api_ps", runtime_gpu_offload_percent: offload, ...fields });

describe("matrix module", () => {
  test("the published table is deeply frozen and names every backend and vendor", async () => {
    await import("../../src/modules/runtime-driver-matrix.js");
    const matrix = globalThis.__KELVANOR_RUNTIME_DRIVER_MATRIX__;
    assert.equal(matrix.version, "2026-07-11.1");
    assert.ok(Object.isFrozen(matrix.vendors.nvidia.families[0].match_contains));
    assert.deepEqual(Object.keys(matrix.backends), ["cuda", "rocm", "vulkan", "metal", "directml", "cpu"]);
    assert.equal(matrix.policy.driver_installation.automatic_install_supported, false);
    for (const source of Object.values(matrix.sources)) assert.match(source.url, /^https:\/\//);
  });
});

describe("backend and tier by machine", () => {
  const cases = [
    ["RTX 3060", MACHINES.rtx3060(), "nvidia", "modern_cuda", "cuda", "stable", "api_reported_runtime_unverified"],
    ["GTX 1080 Ti", MACHINES.gtx1080ti(), "nvidia", "pascal", "cuda", "legacy_supported", "legacy_supported"],
    ["RX 7900 XTX on Windows", MACHINES.rx7900xtx(), "amd", "radeon_discrete", "rocm", "stable_on_listed_hardware", "supported_unverified"],
    ["RX 6700 XT on Windows", MACHINES.rx6700xt(), "amd", "radeon_discrete", "vulkan", "experimental", "experimental_unverified"],
    ["Strix Halo 64 GB", MACHINES.unified64(), "amd", "strix_halo", "vulkan", "experimental", "experimental_unverified"],
    ["no GPU", MACHINES.noGpu(), "unknown", null, "cpu", "unknown", "unknown"],
    ["Strix Halo on Linux", { ...MACHINES.unified96(), os_name: "Debian GNU/Linux", os_version: "12" }, "amd", "strix_halo", "rocm", "stable_on_listed_hardware", "supported_unverified"],
    [
      "RX 6700 XT on Linux with ROCm",
      scan({ gpu_name: "AMD Radeon RX 6700 XT", vram_gb: 12, os_name: "Ubuntu", gpu: { name: "AMD Radeon RX 6700 XT", source: "rocm-smi", rocm_version: "6.1" } }),
      "amd",
      "radeon_discrete",
      "rocm",
      "runtime_detected_hardware_unverified",
      "api_reported_runtime_unverified",
    ],
  ];
  for (const [name, machine, vendor, family, backend, tier, verdict] of cases) {
    test(name, () => {
      const intel = runtimeDriverIntelligence(ctxFor(machine));
      assert.equal(intel.vendor, vendor);
      assert.equal(intel.family?.id ?? null, family);
      assert.equal(intel.backend.recommended, backend);
      assert.equal(intel.backend.ollama_support_tier, tier);
      assert.equal(intel.verdict.key, verdict);
    });
  }

  test("unified memory is never claimed as dedicated VRAM", () => {
    const intel = runtimeDriverIntelligence(ctxFor(MACHINES.unified64()));
    assert.equal(intel.backend.framework_support_tier, "supported_subset");
    assert.deepEqual(
      [intel.memory.model, intel.memory.dedicated_vram_gb, intel.memory.shared_system_memory_gb, intel.memory.estimated_model_budget_gb],
      ["unified", null, 64, 24],
    );
  });

  test("without the matrix module the assessment still answers with unknown values", () => {
    const intel = runtimeDriverIntelligence({ ...ctxFor(MACHINES.rtx3060()), matrix: offlineRuntimeDriverMatrix() });
    assert.equal(intel.matrix_version, "offline-fallback");
    assert.equal(intel.driver.official_url, "");
    assert.equal(intel.remediation.recommended, false);
  });
});

describe("driver minimum", () => {
  test("nvidia-smi driver 530.41 is below the minimum: bad verdict, -8 and the official page", () => {
    const machine = scan({ gpu_name: "NVIDIA GeForce RTX 3060", vram_gb: 12, gpu: { source: "nvidia-smi", driver_version: "530.41", cuda_version: "12.1" } });
    const analysis = hardwareDoctorAnalysis(ctxFor(machine));
    const intel = analysis.intelligence;
    assert.equal(intel.driver.status, "below_minimum");
    assert.deepEqual([intel.verdict.label, intel.verdict.tone], ["Pilote NVIDIA trop ancien pour la règle Ollama", "bad"]);
    assert.equal(intel.remediation.recommended, true);
    assert.equal(intel.remediation.official_url, MATRIX.sources.nvidia_driver.url);
    assert.equal(check(analysis, "NVIDIA/CUDA").state, "bad");
    assert.ok(analysis.actions.includes("Pilote NVIDIA officiel : ouvrir la page constructeur, puis relancer le benchmark."));
  });
  test("a Windows driver version below 100 is never compared with the minimum", () => {
    const machine = scan({ gpu_name: "NVIDIA GeForce RTX 3060", vram_gb: 12, gpu: { source: "powershell-win32-videocontroller", driver_version: "31.0.15.3623" } });
    assert.equal(runtimeDriverIntelligence(ctxFor(machine)).driver.status, "detected");
  });
});

describe("runtime evidence", () => {
  test("a proven GPU run at 100 % offload: verdict, +8 check and measured confidence", () => {
    const analysis = hardwareDoctorAnalysis(ctxFor(MACHINES.rtx3060(), { benchmark: proven("gpu", 100) }));
    assert.equal(analysis.intelligence.verdict.label, "GPU réellement utilisé");
    assert.deepEqual(check(analysis, "Offload Ollama"), { label: "Offload Ollama", state: "ok", detail: "100 % du modèle observés en VRAM via /api/ps." });
    assert.equal(analysis.confidence, "measured");
  });
  test("a CPU-only proof on a 12 GB NVIDIA machine points to the official driver page", () => {
    const analysis = hardwareDoctorAnalysis(ctxFor(MACHINES.rtx3060(), { benchmark: proven("cpu", 0) }));
    assert.equal(analysis.intelligence.verdict.label, "CPU observé malgré un GPU compatible");
    assert.equal(analysis.intelligence.remediation.recommended, true);
    assert.equal(check(analysis, "Offload Ollama").state, "bad");
  });
  test("automatic and CPU runs of the same model give the speed-up; other models are ignored", () => {
    const evidence = doctorRuntimeEvidence(
      ctxFor(MACHINES.rtx3060(), {
        benchmark: benchmark("qwen3:0.6b", { estimated_tokens_per_second: 90 }),
        history: [benchmark("qwen3:0.6b", { execution_mode: "cpu", estimated_tokens_per_second: 30 }), benchmark("hermes3:8b", { execution_mode: "cpu", estimated_tokens_per_second: 1 })],
      }),
    );
    assert.deepEqual([evidence.status, evidence.speedup_vs_cpu], ["automatic-only", 3]);
  });
  test("a failed automatic run with a successful CPU run is a CPU fallback", () => {
    const evidence = doctorRuntimeEvidence(ctxFor(MACHINES.rtx3060(), { history: [benchmark("qwen3:0.6b", { success: false }), benchmark("qwen3:0.6b", { execution_mode: "cpu" })] }));
    assert.equal(evidence.status, "cpu-fallback-only");
  });
});

describe("doctor analysis", () => {
  test("score arithmetic: unproven GPU, 16 GB RAM, no board, no Ollama gives 32 and Mode prudent", () => {
    const machine = scan({ ram_gb: 16, runtimes: { ollama: { installed: false } }, memory: { source: "" } });
    const analysis = hardwareDoctorAnalysis(ctxFor(machine));
    assert.equal(analysis.score, 32);
    assert.equal(analysis.headline, "Mode prudent");
  });
  test("the 1080 Ti gets the Pascal check and the legacy verdict", () => {
    const analysis = hardwareDoctorAnalysis(ctxFor(MACHINES.gtx1080ti()));
    assert.equal(check(analysis, "GTX/Pascal").state, "warn");
    assert.equal(analysis.intelligence.verdict.label, "GPU legacy encore pris en charge");
  });
  const thermal = [
    [84, "warn"],
    [83.9, "ok"],
  ];
  for (const [temperature, state] of thermal) {
    test(`temperature ${temperature} °C is ${state}`, () => {
      const base = hardwareDoctorAnalysis(ctxFor(MACHINES.rtx3060()));
      const hot = hardwareDoctorAnalysis(ctxFor(scan({ ...MACHINES.rtx3060(), raw_scan: { ...MACHINES.rtx3060().raw_scan, gpu_probe: { ...MACHINES.rtx3060().raw_scan.gpu_probe, temperature_c: temperature } } })));
      assert.equal(check(hot, "Thermique au scan").state, state);
      assert.equal(hot.score - base.score, state === "warn" ? -8 : 8);
    });
  }
  // The ladders' edges: each threshold is reached at its value and missed just under it.
  const ladders = [
    ["VRAM", { vram_gb: 24 }, "ok", "24 Go mesurés : gros modèles quantifiés et contexte confortable."],
    ["VRAM", { vram_gb: 23.9 }, "ok", "23,9 Go mesurés : très bon palier 7B-14B, certains 32B à valider."],
    ["VRAM", { vram_gb: 12 }, "ok", "12 Go mesurés : ticket sérieux pour 7B/8B et plusieurs 14B quantifiés."],
    ["VRAM", { vram_gb: 8 }, "warn", "8 Go mesurés : utile, mais il faut rester sur petits modèles ou quantization agressive."],
    ["VRAM", { vram_gb: 7.9 }, "bad", "7,9 Go mesurés : limite pour gros LLM."],
    ["VRAM", { vram_gb: 0 }, "bad", "Aucune VRAM dédiée fiable détectée."],
    ["RAM", { ram_gb: 64 }, "ok", "64 Go : bon niveau RAG, multitâche, offload CPU."],
    ["RAM", { ram_gb: 32 }, "ok", "32 Go : suffisant pour tarvelo local et modèles courants."],
    ["RAM", { ram_gb: 16 }, "warn", "16 Go : utilisable, mais attention aux gros contextes."],
    ["RAM", { ram_gb: 15.9 }, "bad", "15,9 Go : faible pour IA locale confortable."],
  ];
  for (const [label, fields, state, detail] of ladders) {
    test(`${label} ${Object.values(fields)[0]} Go is ${state}`, () => {
      const analysis = hardwareDoctorAnalysis(ctxFor(scan({ ...MACHINES.rtx3060(), ...fields })));
      assert.deepEqual(check(analysis, label), { label, state, detail });
    });
  }
  test("230 W of 250 W is a thin margin", () => {
    const machine = MACHINES.rtx3060();
    machine.raw_scan.gpu_probe = { ...machine.raw_scan.gpu_probe, power_draw_w: 230, power_limit_w: 250 };
    assert.equal(check(hardwareDoctorAnalysis(ctxFor(machine)), "Puissance").detail, "230 W / 250 W : faible marge.");
  });
  test("native Ollama without WSL: no WSL check and no WSL action", () => {
    const analysis = hardwareDoctorAnalysis(ctxFor(MACHINES.rtx3060()));
    assert.equal(check(analysis, "WSL"), undefined);
    assert.ok(!analysis.actions.some((action) => action.includes("WSL")));
  });
  test("at most four distinct actions, in order of first addition", () => {
    const machine = scan({
      gpu_name: "NVIDIA GeForce GTX 1050",
      vram_gb: 2,
      ram_gb: 8,
      runtimes: { ollama: { installed: false } },
      gpu: { source: "nvidia-smi", driver_version: "472.12", temperature_c: 90, power_draw_w: 70, power_limit_w: 75, rebar_status: "disabled" },
    });
    const analysis = hardwareDoctorAnalysis(ctxFor(machine));
    assert.equal(analysis.actions.length, 4);
    assert.equal(analysis.actions[0], "Commencer par qwen3:0.6b ou CPU/RAM, puis envisager 12-16 Go VRAM.");
    assert.equal(new Set(analysis.actions).size, 4);
  });
});

describe("board advice", () => {
  const board = (fields, memory = {}) => scan({ ram_gb: 32, board: { source: "dmidecode", manufacturer: "MSI", product: "B550", ...fields }, memory });
  const cases = [
    ["no board", scan({ ram_gb: 32 }), "warn", "Carte mère non confirmée : vérifier manuel/QVL avant achat RAM."],
    ["at the ceiling", board({ max_memory_gb: 32 }), "warn", "MSI B550 : RAM actuelle proche du plafond détecté (32 Go / 32 Go)."],
    ["slots full", board({ max_memory_gb: 128, memory_slots: 2 }, { module_count: 2 }), "warn", "MSI B550 : tous les slots semblent occupés, upgrade RAM = remplacer le kit."],
    ["room left", board({ max_memory_gb: 128, memory_slots: 4 }, { module_count: 2 }), "ok", "MSI B550 : 128 Go max détectés, 4 slot(s)."],
    ["nothing known", board({}), "warn", "MSI B550 détectée, mais plafond RAM non confirmé."],
  ];
  for (const [name, machine, state, detail] of cases) {
    test(name, () => assert.deepEqual([motherboardRamAdvice(machine).state, motherboardRamAdvice(machine).detail], [state, detail]));
  }
});

describe("snapshot", () => {
  test("a scan without a GPU name holds the panel's document; without a processor, none", () => {
    const ctx = ctxFor(MACHINES.noGpu());
    assert.equal(hardwareDoctorSnapshot(ctx).score, hardwareDoctorDocument(ctx).score);
    assert.equal(hardwareDoctorSnapshot(ctxFor({ ...MACHINES.noGpu(), cpu_name: "" })), null);
    assert.deepEqual(hardwareDoctorSummaryLines(null), ["Hardware Doctor: scan requis."]);
  });
  test("the panel's document still diagnoses a scan without a GPU name", () => {
    const document = hardwareDoctorDocument(ctxFor(MACHINES.noGpu()));
    assert.equal(document.schema, "kelvanor.hardware_doctor.v2");
    assert.equal(document.checks.find((item) => item.label === "VRAM").detail, "GPU et VRAM non déterminés : le scan ne conclut pas que la machine est CPU-only.");
  });
  test("a snapshot carries the driver intelligence and fills absent numbers with 0", () => {
    const snapshot = hardwareDoctorSnapshot(ctxFor(MACHINES.rtx3060()));
    assert.equal(snapshot.schema, "kelvanor.hardware_doctor.v2");
    assert.equal(snapshot.gpu.temperature_c, 0);
    assert.equal(snapshot.runtime.driver_intelligence.schema, "kelvanor.runtime_driver_intelligence.v1");
    assert.match(hardwareDoctorSummaryLines(snapshot)[0], /^Hardware Doctor 2.0: \d+\/100 - /);
  });
});
