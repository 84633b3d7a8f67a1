// Machine scans and verdicts shared by the machine view tests: one builder
// with the fields every scan has, and the machines whose differences the
// views must tell apart.
import { runtimeDriverMatrix } from "../../src/modules/runtime-driver-matrix/data.js";
import { machineContext } from "../../src/app/machine/context.js";

export const MATRIX = runtimeDriverMatrix();
export const NOW = Date.UTC(2026, 6, 20, 12, 0, 0);

export function scan({ gpu = {}, memory = {}, board = {}, runtimes = {}, ...fields } = {}) {
  return {
    name: "Machine de test",
    machine_key: "local-0123456789abcdef",
    source: "kelvanor-desktop-scan",
    os_name: "Windows 11 Pro",
    os_version: "10.0.26100",
    cpu_name: "Intel Core i7-12700K",
    cpu_cores: 20,
    ram_gb: 32,
    gpu_name: null,
    gpu_vendor: null,
    gpu_category: "unknown",
    vram_gb: null,
    unified_memory: false,
    storage_free_gb: 300,
    runtimes: {
      ollama: { installed: true, version: "ollama version is 0.9.0", source: "ollama-cli" },
      ollama_wsl: { installed: false, version: null, source: "ollama-wsl" },
      wsl: { installed: false, ollama_ready: false, gpu_bridge: "unknown", gpu_bridge_source: "" },
      llama_cpp: { installed: false },
      docker: { installed: false },
      ...runtimes,
    },
    installed_models: [],
    raw_scan: {
      gpu_probe: { source: "not_detected", vram_confidence: "unknown", ...gpu },
      memory_probe: { source: "wmi", total_gb: fields.ram_gb ?? 32, ...memory },
      motherboard_probe: { source: "not_detected", ...board },
    },
    ...fields,
  };
}

const nvidia = (name, vram, probe = {}) => ({
  gpu_name: name,
  gpu_vendor: "NVIDIA",
  vram_gb: vram,
  gpu: { name, vendor: "NVIDIA", source: "nvidia-smi", vram_confidence: "measured_nvidia_smi", driver_version: "576.80", cuda_version: "12.9", ...probe },
});

const amd = (name, vram, probe = {}) => ({
  gpu_name: name,
  gpu_vendor: "AMD",
  vram_gb: vram,
  gpu: { name, vendor: "AMD", source: "powershell-win32-videocontroller", vram_confidence: "estimated_win32_adapter_ram", driver_version: "32.0.21001", ...probe },
});

export const MACHINES = {
  rtx3060: () => scan({ ...nvidia("NVIDIA GeForce RTX 3060", 12), ram_gb: 32 }),
  gtx1080ti: () => scan({ ...nvidia("NVIDIA GeForce GTX 1080 Ti", 11), ram_gb: 16, cpu_name: "Intel Core i7-7700K" }),
  unified64: () =>
    scan({ gpu_name: "AMD Radeon 8060S", gpu_vendor: "AMD", cpu_name: "AMD Ryzen AI Max+ 395", ram_gb: 64, vram_gb: null, unified_memory: true, gpu: { name: "AMD Radeon 8060S", vendor: "AMD", source: "powershell-win32-videocontroller" } }),
  unified96: () =>
    scan({ gpu_name: "AMD Radeon 8060S", gpu_vendor: "AMD", cpu_name: "AMD Ryzen AI Max+ 395", ram_gb: 96, vram_gb: null, unified_memory: true, gpu: { name: "AMD Radeon 8060S", vendor: "AMD", source: "powershell-win32-videocontroller" } }),
  noGpu: () => scan({ ram_gb: 16 }),
  rx7900xtx: () => scan({ ...amd("AMD Radeon RX 7900 XTX", 24), ram_gb: 64 }),
  rx6700xt: () => scan({ ...amd("AMD Radeon RX 6700 XT", 12), ram_gb: 32 }),
};

export function entry(name, ollama, fields = {}) {
  return { name, ollama, kind: "text", ...fields };
}

export function verdict(fields = {}) {
  return { compatibility: { score: 80, model_recommendations: [], blocked_next: [], new_models: [], upgrades: [], ...fields } };
}

export function benchmark(model, fields = {}) {
  return {
    model,
    success: true,
    execution_mode: "auto",
    estimated_tokens_per_second: 42.5,
    elapsed_ms: 1800,
    measurement_source: "ollama_api",
    created_at_ms: NOW - 60000,
    ...fields,
  };
}

export function ctxFor(machine, values = {}) {
  return machineContext({ scan: machine, matrix: MATRIX, nowMs: NOW, ...values, neighbours: values.neighbours });
}
