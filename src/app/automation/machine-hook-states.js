// @ts-check
// Scripted machine states built on the demo session: a machine ready for its
// field test, and what the hardware doctor makes of a GPU it cannot name and
// of a four-module memory layout. Each is called on the hook object, whose
// demo state it runs first.
import { els } from "../shell/elements.js";
import { demoCompatibility, demoScan } from "./demo-fixtures.js";
import { fieldTestMachineEntry } from "../field-test/field-test.js";
import { selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { capabilityPassportDocument } from "../passport/passport-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import { hardwareDoctorSnapshot } from "../machine-panel/machine-now.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";

const currentFieldEntry = () => fieldTestMachineEntry(currentMachineContext(), selectedFieldTestProfile());

function showMachine(scan) {
  renderScan(scan);
  renderCompatibility(demoCompatibility());
}

export function applyFieldTestReadyState() {
  this.applyDemoState();
  const scan = demoScan();
  scan.name = "RTX 4080 SUPER / Ryzen 9";
  scan.gpu_name = "NVIDIA GeForce RTX 4080 SUPER";
  scan.vram_gb = 16;
  scan.raw_scan.gpu_probe = { ...scan.raw_scan.gpu_probe, name: scan.gpu_name, vram_gb: 16 };
  // The field sheet follows the scan and the verdict.
  showMachine(scan);
  return currentFieldEntry();
}

function unknownGpuScan() {
  // The demo probe names a GPU; this one found none, so its fields differ.
  const scan = /** @type {any} */ (demoScan());
  Object.assign(scan, { name: "Machine GPU à confirmer", machine_key: "demo-gpu-unknown", gpu_name: null, gpu_vendor: null, vram_gb: null, gpu_category: "unknown" });
  // A probe that found no GPU carries none of the detected GPU's fields.
  scan.raw_scan.gpu_probe = /** @type {any} */ ({ name: null, vendor: null, category: "unknown", vram_gb: null, vram_confidence: "unknown", source: "not_detected" });
  return scan;
}

function fourModuleScan() {
  const scan = demoScan();
  const module = { capacity_gb: 16, memory_type: "DDR5", speed_mhz: 6000, configured_clock_mhz: 6000, manufacturer: "Demo", part_number: "DDR5-6000" };
  scan.raw_scan.memory_probe = {
    ...scan.raw_scan.memory_probe,
    module_count: 4,
    channel_mode: "multiple_modules_detected",
    confidence: "module_layout_only",
    modules: ["A1", "A2", "B1", "B2"].map((slot) => ({ ...module, slot })),
  };
  return scan;
}

const machineUi = () => ({
  gpu: els.gpuText?.textContent ?? "",
  topGpu: els.topGpuText?.textContent ?? "",
  doctor: els.hardwareDoctorBox?.textContent ?? "",
});

export function applyHardwareTruthState() {
  this.applyDemoState();
  showMachine(unknownGpuScan());
  const unknown = {
    unknownDoctor: hardwareDoctorSnapshot(),
    unknownField: currentFieldEntry(),
    unknownPassport: capabilityPassportDocument(),
    unknownUi: machineUi(),
  };
  showMachine(fourModuleScan());
  return { ...unknown, fourModuleDoctor: hardwareDoctorSnapshot(), fourModuleUi: machineUi() };
}
