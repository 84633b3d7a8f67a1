// Made-up scans for the runtime-and-driver reading: their keys, the VRAM
// confidence each probe earns, and that the base machine's GPU never leaks
// into the made-up one.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { syntheticRuntimeScan } from "../../src/app/automation/synthetic-runtime-scan.js";

// A base scan whose GPU probe carries fields the made-up machines must not keep.
function baseScan() {
  return {
    name: "Base",
    machine_key: "base",
    os_name: "Linux",
    ram_gb: 32,
    gpu_name: "NVIDIA GeForce RTX 3090",
    runtimes: { wsl: { applicable: false, gpu_bridge: "unknown", gpu_bridge_source: "" } },
    installed_models: [{ model_name: "qwen3", model_tag: "0.6b" }],
    raw_scan: {
      gpu_probe: { name: "NVIDIA GeForce RTX 3090", vram_gb: 24, temperature_c: 48, power_limit_w: 350 },
      memory_probe: { total_gb: 32, module_count: 2 },
    },
  };
}

describe("synthetic runtime scans", () => {
  test("machine keys from names", () => {
    const cases = [
      [undefined, "runtime-test", "Machine runtime test"],
      ["", "runtime-test", "Machine runtime test"],
      ["NVIDIA GeForce GTX 1080 Ti", "runtime-nvidia-geforce-gtx-1080-ti", "NVIDIA GeForce GTX 1080 Ti"],
      ["AMD Radeon™ 8060S (Strix)", "runtime-amd-radeon-8060s-strix-", "AMD Radeon™ 8060S (Strix)"],
      ["été / 4 Go", "runtime--t-4-go", "été / 4 Go"],
    ];
    for (const [name, key, shown] of cases) {
      const scan = syntheticRuntimeScan(baseScan(), { name });
      assert.equal(scan.machine_key, key, `name ${name}`);
      assert.equal(scan.name, shown);
    }
  });

  test("VRAM confidence, first match wins", () => {
    const cases = [
      [{ unified: true, probeSource: "nvidia-smi", vramGb: 16 }, "unified_memory_not_dedicated_vram"],
      [{ probeSource: "nvidia-smi", vramGb: null }, "measured_nvidia_smi"],
      [{ vramGb: 12 }, "estimated_win32_adapter_ram"],
      [{ vramGb: 0, probeSource: "cpu-only-declared" }, "unknown"],
      [{}, "unknown"],
    ];
    for (const [options, confidence] of cases) {
      const probe = syntheticRuntimeScan(baseScan(), options).raw_scan.gpu_probe;
      assert.equal(probe.vram_confidence, confidence, JSON.stringify(options));
    }
  });

  test("a GPU-less machine keeps nothing of the base GPU and the base is left as it was", () => {
    const base = baseScan();
    const before = JSON.stringify(base);
    const scan = syntheticRuntimeScan(base, { vramGb: 0, ramGb: 16, probeSource: "cpu-only-declared", category: "cpu-only" });
    assert.equal(JSON.stringify(base), before);
    assert.deepEqual(
      [scan.gpu_name, scan.gpu_vendor, scan.vram_gb, scan.ram_gb, scan.raw_scan.memory_probe.total_gb, scan.os_name, scan.os_version],
      [null, null, 0, 16, 16, "Windows 11", "test"],
    );
    const probe = scan.raw_scan.gpu_probe;
    assert.equal(probe.temperature_c, undefined);
    assert.deepEqual([probe.driver_version, probe.driver_date, probe.pnp_device_id, probe.cuda_version], [null, null, null, null]);
    assert.equal(scan.raw_scan.memory_probe.module_count, 2);
    assert.deepEqual(scan.installed_models, base.installed_models);
    assert.deepEqual([scan.runtimes.wsl.gpu_bridge, scan.runtimes.wsl.gpu_bridge_source], ["unknown", ""]);
  });

  test("a named NVIDIA probe with its driver", () => {
    const scan = syntheticRuntimeScan(baseScan(), {
      gpuName: "NVIDIA GeForce GTX 1080 Ti",
      vendor: "NVIDIA",
      vramGb: 11,
      probeSource: "nvidia-smi",
      driverVersion: "576.80",
      cudaVersion: "12.9",
      wslGpuBridge: "available",
    });
    const probe = scan.raw_scan.gpu_probe;
    assert.deepEqual(
      [probe.driver_date, probe.driver_provider, probe.pnp_device_id, probe.cuda_version, probe.rocm_version],
      ["2026-06-15", "NVIDIA", "PCI\\VEN_NVIDIA", "12.9", null],
    );
    assert.deepEqual([scan.runtimes.wsl.gpu_bridge, scan.runtimes.wsl.gpu_bridge_source, scan.runtimes.wsl.applicable], ["available", "wsl_dev_dxg", false]);
  });
});
