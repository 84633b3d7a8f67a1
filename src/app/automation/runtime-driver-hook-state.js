// @ts-check
// Scripted runtime-and-driver state: what the doctor reads from eight made-up
// machines under three kinds of runtime evidence, then a CPU-only machine, a
// GTX 1080 Ti that fell back to the processor and an RTX 4080 SUPER that ran
// on its GPU, each drawn as the current machine.
import { RUNTIME_DRIVER_MATRIX } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { demoBenchmark, demoCompatibility, demoScan } from "./demo-fixtures.js";
import { showKeptBenchmark } from "../benchmark/current-benchmark.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import { machineContext } from "../machine/context.js";
import { clearAnalysisFailures } from "../machine/machine-slices.js";
import { hardwareDoctorSnapshot } from "../machine-panel/machine-now.js";
import { primaryAction, renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { doctorRuntimeEvidence, runtimeDriverIntelligence } from "../doctor/doctor-runtime.js";
import { syntheticRuntimeScan } from "./synthetic-runtime-scan.js";
import { clearNote } from "../local-exports/memory-note-state.js";

const STARTER = "qwen3:0.6b";

/** @param {import("./synthetic-runtime-scan.js").SyntheticScanOptions} options */
const scanOf = (options) => syntheticRuntimeScan(demoScan(), options);

const pascalOptions = {
  gpuName: "NVIDIA GeForce GTX 1080 Ti",
  vendor: "NVIDIA",
  vramGb: 11,
  ramGb: 16,
  probeSource: "nvidia-smi",
  driverVersion: "576.80",
  cudaVersion: "12.9",
  wslGpuBridge: "available",
};

function syntheticScans() {
  return {
    pascal: scanOf(pascalOptions),
    pascalOldDriver: scanOf({ ...pascalOptions, driverVersion: "528.49" }),
    rtx: scanOf({ gpuName: "NVIDIA GeForce RTX 4080 SUPER", vendor: "NVIDIA", vramGb: 16, category: "performance" }),
    amdWindows: scanOf({ gpuName: "AMD Radeon RX 7900 XTX", vendor: "AMD", vramGb: 24, rocmVersion: "7.2.1", vulkanVersion: "1.3.290", category: "high-end" }),
    strixWindows: scanOf({ gpuName: "AMD Radeon 8060S", vendor: "AMD", ramGb: 128, unified: true }),
    strixLinux: scanOf({ gpuName: "AMD Radeon 8060S", vendor: "AMD", ramGb: 128, unified: true, osName: "Linux", probeSource: "lspci-nnk", kernelDriver: "amdgpu", rocmVersion: "7.0.0" }),
    intelArc: scanOf({ gpuName: "Intel Arc B580", vendor: "Intel", vramGb: 12, category: "entry-local-ai" }),
    cpuOnly: scanOf({ vramGb: 0, ramGb: 16, probeSource: "cpu-only-declared", category: "cpu-only" }),
  };
}

// The starter model measured by Ollama with its placement read from /api/ps.
function placedStarterRun(placement) {
  return { ...demoBenchmark(STARTER), execution_mode: "auto", runtime_evidence_source: "ollama_api_ps", ...placement };
}

const cpuRun = () => placedStarterRun({ runtime_processor: "cpu", runtime_gpu_offload_percent: 0, runtime_vram_bytes: 0 });
const gpuRun = () =>
  placedStarterRun({ runtime_processor: "gpu", runtime_gpu_offload_percent: 100, runtime_vram_bytes: 2_000_000_000, runtime_model_size_bytes: 2_000_000_000 });

// Evidence as the doctor derives it from a run, so the three kinds are the
// ones a real measurement would give.
const evidenceOf = (run) => doctorRuntimeEvidence(machineContext({ benchmark: run }));

function readingOf(scan, evidence) {
  return runtimeDriverIntelligence(machineContext({ scan, matrix: RUNTIME_DRIVER_MATRIX }), evidence);
}

function showMachine(scan, run) {
  clearAnalysisFailures();
  showKeptBenchmark(run);
  writeBenchmarkHistory([run]);
  clearNote();
  renderScan(scan);
  renderCompatibility(demoCompatibility());
}

const doctorText = () => els.hardwareDoctorBox?.textContent ?? "";

export function applyRuntimeDriverIntelligenceState() {
  const scans = syntheticScans();
  const untested = evidenceOf(null);
  const cpuProven = evidenceOf(cpuRun());
  const gpuProven = evidenceOf(gpuRun());
  const readings = {
    pascal: readingOf(scans.pascal, untested),
    pascalOldDriver: readingOf(scans.pascalOldDriver, untested),
    pascalGpuProven: readingOf(scans.pascal, gpuProven),
    rtx: readingOf(scans.rtx, untested),
    amdWindows: readingOf(scans.amdWindows, untested),
    strixWindows: readingOf(scans.strixWindows, untested),
    strixLinux: readingOf(scans.strixLinux, untested),
    intelArc: readingOf(scans.intelArc, untested),
    cpuOnly: readingOf(scans.cpuOnly, cpuProven),
  };

  showMachine(scans.cpuOnly, cpuRun());
  const cpuOnlyPrimaryAction = primaryAction();

  showMachine(scans.pascal, cpuRun());
  const pascal = {
    pascalCpuFallback: runtimeDriverIntelligence(currentMachineContext()),
    pascalPrimaryAction: primaryAction(),
    pascalDoctor: hardwareDoctorSnapshot(),
    pascalPanel: doctorText(),
  };

  showMachine(scans.rtx, gpuRun());
  return { matrix: RUNTIME_DRIVER_MATRIX, ...readings, cpuOnlyPrimaryAction, ...pascal, rtxGpuProvenPanel: doctorText() };
}
