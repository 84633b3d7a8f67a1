// @ts-check
// Scripted upgrade twin on an older Z97 machine with a GTX 1080 Ti: a
// scenario before and after the first measurement, a blocked one, a
// candidate and a keep-the-machine one saved and restored, purchase and
// missing-resource variants, a unified-memory machine, a rescan, a downgrade
// that advises buying nothing, and the saved candidate active at the end.
// Called on the hook object, whose demo state it runs first; the twin's own
// controls, store and actions do the work.
import { els } from "../shell/elements.js";
import { removeStorage } from "../shell/page-storage.js";
import { demoBenchmark, demoCompatibilityForLegacyGpu, demoScan } from "./demo-fixtures.js";
import { showKeptBenchmark } from "../benchmark/current-benchmark.js";
import { keepMeasuredBenchmark, writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { buildDecisionPack } from "../verdict/action-plan.js";
import { prepareFlowState } from "../journey/prepare-view.js";
import { readCapabilityPassport, renewCapabilityPassport } from "../readiness/passport-live.js";
import { readinessMarkdown } from "../readiness/report-text.js";
import { modelAutopilotTuningLabel } from "../autopilot/autopilot-view.js";
import { UPGRADE_DIGITAL_TWIN_STORE_KEY, activeScenario, buildUpgradeDigitalTwin } from "../twin/twin.js";
import { readTwinStore, writeTwinControls } from "../twin/twin-view.js";
import {
  activateUpgradeDigitalTwinScenario,
  restorePreviousUpgradeDigitalTwinScenario,
  saveUpgradeDigitalTwinScenario,
  simulateUpgradeDigitalTwin,
} from "../twin/twin-actions.js";
import { readScan } from "../machine/machine-slices.js";
import { readUpgradeDigitalTwinRun } from "../twin/twin-run.js";

const STARTER = "qwen3:0.6b";

function legacyScan() {
  const scan = demoScan();
  const ddr3 = { capacity_gb: 4, memory_type: "DDR3", speed_mhz: 1600, configured_clock_mhz: 1600, manufacturer: "Demo", part_number: "DDR3-1600" };
  Object.assign(scan, {
    name: "Demo Core i7 GTX 1080 Ti",
    machine_key: "demo-z97-1080ti",
    cpu_name: "Intel Core i7-4790K",
    cpu_cores: 4,
    ram_gb: 16,
    gpu_name: "NVIDIA GeForce GTX 1080 Ti",
    gpu_category: "legacy",
    vram_gb: 11,
  });
  scan.raw_scan.gpu_probe = {
    ...scan.raw_scan.gpu_probe,
    name: scan.gpu_name,
    category: "legacy",
    vram_gb: 11,
    power_limit_w: 250,
    pcie_link_gen_current: 3,
    pcie_link_gen_max: 3,
    temperature_c: 54,
  };
  scan.raw_scan.memory_probe = {
    ...scan.raw_scan.memory_probe,
    total_gb: 16,
    module_count: 4,
    memory_type: "DDR3",
    speed_mhz: 1600,
    configured_clock_mhz: 1600,
    modules: ["A1", "A2", "B1", "B2"].map((slot) => ({ ...ddr3, slot })),
  };
  scan.raw_scan.motherboard_probe = { ...scan.raw_scan.motherboard_probe, product: "Z97-A", memory_slots: 4, max_memory_gb: 32 };
  return scan;
}

function withoutModuleCount(scan) {
  const copy = structuredClone(scan);
  delete copy.raw_scan.memory_probe.module_count;
  delete copy.raw_scan.memory_probe.modules;
  return copy;
}

function withoutResources(scan) {
  const copy = structuredClone(scan);
  for (const key of ["ram_gb", "vram_gb", "storage_free_gb"]) delete copy[key];
  delete copy.raw_scan.memory_probe.total_gb;
  delete copy.raw_scan.gpu_probe.vram_gb;
  return copy;
}

function strixHaloScan() {
  // Its probe found no dedicated VRAM, so it carries none of the demo GPU's fields.
  const scan = /** @type {any} */ (demoScan());
  Object.assign(scan, {
    name: "Demo Strix Halo 128 Go",
    machine_key: "demo-strix-halo-128",
    gpu_name: "AMD Radeon 8060S",
    gpu_vendor: "AMD",
    gpu_category: "unified",
    ram_gb: 128,
    vram_gb: null,
    unified_memory: true,
  });
  scan.raw_scan.gpu_probe = { name: scan.gpu_name, vendor: "AMD", category: "unified", vram_gb: null, vram_confidence: "unified_memory_not_dedicated_vram", source: "demo" };
  scan.raw_scan.memory_probe = { ...scan.raw_scan.memory_probe, total_gb: 128 };
  return scan;
}

function rtx3090Scan(base) {
  const scan = structuredClone(base);
  Object.assign(scan, { gpu_name: "NVIDIA GeForce RTX 3090", gpu_category: "high-end", vram_gb: 24 });
  scan.raw_scan.gpu_probe = { ...scan.raw_scan.gpu_probe, name: scan.gpu_name, category: "high-end", vram_gb: 24, power_limit_w: 350 };
  return scan;
}

function showMachine(scan) {
  renderScan(scan);
  renderCompatibility(demoCompatibilityForLegacyGpu());
}

// Drafts the scenario into the twin's controls and simulates it as the
// user's button does.
// The pack the decision box shows, null before a verdict.
function decisionPack() {
  const ctx = currentMachineContext();
  return ctx.compatibility ? buildDecisionPack(ctx) : null;
}

function simulate(draft) {
  writeTwinControls(draft);
  return simulateUpgradeDigitalTwin();
}

const CANDIDATE = {
  name: "RTX 3090 + 32 Go DDR3 à vérifier",
  gpu_target: "rtx3090_24gb",
  ram_target_gb: 32,
  storage_add_gb: 1000,
  planned_psu_w: 850,
  case_clearance_mm: 350,
  candidate_gpu_length_mm: 313,
  airflow: "high",
};

const machineUi = () => ({
  upgrades: els.upgradeList?.textContent ?? "",
  buying: els.buyingList?.textContent ?? "",
  actions: els.actionList?.textContent ?? "",
  decisionPack: els.decisionPackBox?.textContent ?? "",
});

const savedScenario = () => activeScenario(readTwinStore(), String(readScan()?.machine_key ?? ""));

export async function applyUpgradeDigitalTwinState() {
  // The demo state first, so a call detached from the hook fails before any
  // stored scenario is removed.
  this.applyDemoState();
  removeStorage(UPGRADE_DIGITAL_TWIN_STORE_KEY);
  const initial = legacyScan();
  showKeptBenchmark(null);
  writeBenchmarkHistory([]);
  showMachine(initial);

  // 1-2: the same "keep" scenario before and after the first measurement.
  const keep = { name: "Conserver sans preuve", gpu_target: "current" };
  const beforeBenchmark = simulate(keep);
  const measured = { ...demoBenchmark(STARTER), runtime: "ollama" };
  keepMeasuredBenchmark(measured);
  const afterBenchmark = simulate(keep);
  const flow = prepareFlowState();
  renderCompatibility(demoCompatibilityForLegacyGpu());
  const afterCompatibility = readUpgradeDigitalTwinRun();
  const afterCompatibilityUi = machineUi();

  // 3-5: blocked, candidate, keep; saved, then the previous one restored.
  const blocked = simulate({ name: "RTX 3090 + 64 Go sur Z97", gpu_target: "rtx3090_24gb", ram_target_gb: 64, storage_add_gb: 2000, planned_psu_w: 650, case_clearance_mm: 300, candidate_gpu_length_mm: 313, airflow: "standard" });
  // The decision pack follows the twin run each simulation writes.
  const candidate = simulate(CANDIDATE);
  const candidateVisibleUi = machineUi();
  saveUpgradeDigitalTwinScenario();
  const savedCandidate = savedScenario();
  const noChange = simulate({ name: "Conserver la machine", gpu_target: "current" });
  saveUpgradeDigitalTwinScenario();
  const savedNoChange = savedScenario();
  restorePreviousUpgradeDigitalTwinScenario();
  const restored = readUpgradeDigitalTwinRun();

  // 6: the candidate with its power supply and cooling bought too.
  const purchaseBudget = buildUpgradeDigitalTwin(currentMachineContext(), { ...CANDIDATE, psu_purchase_required: true, cooling_purchase_required: true });

  // 7-9: what the scan does not expose, and a machine without dedicated VRAM.
  showMachine(withoutModuleCount(initial));
  const missingModules = simulate({ name: "RAM sans comptage modules", ram_target_gb: 32 });
  showMachine(withoutResources(initial));
  const unknownResources = simulate({ ...CANDIDATE, name: "Ressources non exposées" });
  showMachine(strixHaloScan());
  const unifiedMemoryTarget = simulate({ name: "Strix Halo vers RTX 3090", gpu_target: "rtx3090_24gb" });

  // 10: a rescan with more RAM makes the candidate's run stale until the
  // compatibility is drawn again.
  showMachine(initial);
  simulate(CANDIDATE);
  const rescan = structuredClone(initial);
  rescan.ram_gb = 64;
  rescan.raw_scan.memory_probe.total_gb = 64;
  renderScan(rescan);
  const staleSummaryAfterRescan = this.digitalTwinSummary();
  renderCompatibility(demoCompatibilityForLegacyGpu());
  const recalculatedAfterRescan = this.digitalTwinSummary();

  // 11: trading 24 GB for 12 GB is no purchase at all.
  showMachine(rtx3090Scan(initial));
  const downgrade = simulate({ name: "Downgrade 24 vers 12 Go", gpu_target: "rtx3060_12gb" });
  const noBuyPack = decisionPack();
  const noBuyReport = this.readiness();
  const noBuyPdf = this.pdfHtml();
  const noBuyVisibleUi = machineUi();

  // 12: back to the first machine with the saved candidate active.
  showMachine(initial);
  if (savedCandidate) activateUpgradeDigitalTwinScenario(savedCandidate.id);
  await renewCapabilityPassport();
  return {
    blocked,
    beforeBenchmark,
    transitionTestModel: flow.testModel,
    transitionBenchmark: flow.testBenchmark,
    afterBenchmark,
    afterCompatibility,
    afterCompatibilityUi,
    candidate,
    candidateVisibleUi,
    noChange,
    noBuy: downgrade,
    savedCandidate,
    savedNoChange,
    noBuyReport,
    noBuyPack,
    noBuyPdf,
    noBuyVisibleUi,
    restored,
    purchaseBudget,
    missingModules,
    unknownResources,
    unifiedMemoryTarget,
    staleSummaryAfterRescan,
    recalculatedAfterRescan,
    downgrade,
    exportDocument: this.digitalTwinExportDocument(),
    summary: this.digitalTwinSummary(),
    report: this.readiness(),
    passport: readCapabilityPassport(),
    bridge: this.drelmontBridge(),
    field: this.fieldTestEntry(),
    memory: this.memoryMarkdown(),
    markdown: this.digitalTwinMarkdown(),
    readinessMarkdown: readinessMarkdown(this.readiness(), { tuningLabel: (tuning) => modelAutopilotTuningLabel(tuning) ?? "" }),
    pdf: this.pdfHtml(),
    panel: els.upgradeImpactBox?.textContent ?? "",
  };
}
