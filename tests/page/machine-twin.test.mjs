// The upgrade digital twin: settings normalisation, checks, reachable models,
// costs, the first-matching decision and the scenario store.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { MACHINES, NOW, benchmark, ctxFor, scan, verdict } from "./machine-fixtures.mjs";
import {
  activeShortcut,
  buildUpgradeDigitalTwin,
  currentUpgradeImpact,
  emptyTwinStore,
  machineScenarios,
  normalizeTwinSettings,
  twinNumberProblems,
  parseTwinStore,
  previousScenario,
  safeFileKey,
  shortcutSettings,
  storeWithScenario,
  twinExportDocument,
  twinMarkdown,
} from "../../src/app/twin/twin.js";

const starterProof = { history: [benchmark("qwen3:0.6b")] };
const statusOf = (run, key) => run.compatibility.checks.find((item) => item.key === key)?.status;
const blocked = [
  { name: "Qwen 3 32B", vram_q4: 20 },
  { name: "Llama 70B", vram_q4: 40 },
  { name: "Mistral Small", vram_q4: 14 },
];

describe("settings", () => {
  test("names are trimmed and cut at 64 characters, numbers rounded and clamped", () => {
    const settings = normalizeTwinSettings({ name: `  ${"x".repeat(100)} `, planned_psu_w: 5000, case_clearance_mm: "312.6", candidate_gpu_length_mm: "abc" });
    assert.equal(settings.name.length, 64);
    assert.deepEqual([settings.planned_psu_w, settings.case_clearance_mm, settings.candidate_gpu_length_mm], [2000, 313, 0]);
  });
  test("a decimal comma reads as the point; text that is no number is named, not taken for 0", () => {
    const typed = { planned_psu_w: "650,4", case_clearance_mm: "1 000", candidate_gpu_length_mm: "" };
    assert.deepEqual(
      ["planned_psu_w", "case_clearance_mm", "candidate_gpu_length_mm"].map((key) => normalizeTwinSettings(typed)[key]),
      [650, 1000, 0],
    );
    assert.deepEqual(twinNumberProblems(typed).filter(([, problem]) => problem), []);
    assert.deepEqual(twinNumberProblems({ planned_psu_w: "650 W", case_clearance_mm: "3,1,2" }), [
      ["planned_psu_w", "Alimentation prévue (W) : un nombre de watts, ou vide."],
      ["case_clearance_mm", "Place dans le boîtier (mm) : un nombre de millimètres, ou vide."],
      ["candidate_gpu_length_mm", ""],
    ]);
  });
  test("values outside their sets fall back to the defaults", () => {
    const settings = normalizeTwinSettings({ name: " ", gpu_target: "rtx5090", ram_target_gb: 48, storage_add_gb: "1000", airflow: "max", psu_purchase_required: "yes" });
    assert.deepEqual(
      [settings.name, settings.gpu_target, settings.ram_target_gb, settings.storage_add_gb, settings.airflow, settings.psu_purchase_required],
      ["Upgrade à étudier", "current", 0, 1000, "unknown", false],
    );
  });
  test("shortcuts set the target and are recognised back", () => {
    assert.equal(shortcutSettings("vram24").gpu_target, "rtx3090_24gb");
    assert.equal(activeShortcut(shortcutSettings("ram64")), "ram64");
    assert.equal(activeShortcut({ case_clearance_mm: 300 }), "auto");
    assert.equal(activeShortcut({ airflow: "high" }), "");
  });
});

describe("decision, first matching row", () => {
  const cases = [
    ["default settings with a starter proof: no_buy", MACHINES.rtx3060(), {}, starterProof, "no_buy"],
    ["default settings without proof: measure_first", MACHINES.rtx3060(), {}, {}, "measure_first"],
    ["3090 with 650 W declared: blocked", MACHINES.rtx3060(), { gpu_target: "rtx3090_24gb", planned_psu_w: 650 }, {}, "blocked"],
    ["3060 on a 16 GB machine: downgrade no_buy", scan({ gpu_name: "RTX 4060 Ti", vram_gb: 16 }), { gpu_target: "rtx3060_12gb" }, {}, "no_buy"],
    ["4060 Ti without VRAM value: measure_first", MACHINES.noGpu(), { gpu_target: "rtx4060ti_16gb" }, {}, "measure_first"],
    ["4060 Ti without VRAM value but more storage: candidate", MACHINES.noGpu(), { gpu_target: "rtx4060ti_16gb", storage_add_gb: 1000 }, {}, "candidate"],
    ["RAM 128 on a 64 GB board: blocked", scan({ board: { source: "dmidecode", max_memory_gb: 64 } }), { ram_target_gb: 128 }, {}, "blocked"],
    ["3090 in a 300 mm case, no declared length: blocked", MACHINES.rtx3060(), { gpu_target: "rtx3090_24gb", case_clearance_mm: 300 }, {}, "blocked"],
    ["3090 on a 12 GB machine unlocks blocked models: candidate", MACHINES.rtx3060(), { gpu_target: "rtx3090_24gb", planned_psu_w: 850 }, starterProof, "candidate"],
  ];
  for (const [name, machine, settings, values, key] of cases) {
    test(name, () => {
      const run = buildUpgradeDigitalTwin(ctxFor(machine, { compatibility: verdict({ blocked_next: blocked }), ...values }), settings);
      assert.equal(run.decision.key, key);
    });
  }
  test("downgrade rationale and the blocked power check", () => {
    const down = buildUpgradeDigitalTwin(ctxFor(scan({ gpu_name: "RTX 4060 Ti", vram_gb: 16 })), { gpu_target: "rtx3060_12gb" });
    assert.equal(down.decision.rationale, "La cible réduit une capacité GPU mesurée et ne constitue pas un upgrade utile.");
    const psu = buildUpgradeDigitalTwin(ctxFor(MACHINES.rtx3060()), { gpu_target: "rtx3090_24gb", planned_psu_w: 650 });
    assert.equal(statusOf(psu, "psu"), "blocked");
    assert.equal(psu.compatibility.status, "blocked");
  });
  test("a machine without VRAM value gets an unknown baseline and no reachable model", () => {
    const run = buildUpgradeDigitalTwin(ctxFor(MACHINES.noGpu(), { compatibility: verdict({ blocked_next: blocked }) }), { gpu_target: "rtx4060ti_16gb" });
    assert.equal(statusOf(run, "gpu_baseline"), "unknown");
    assert.deepEqual(run.impact.newly_reachable_models, []);
  });
  test("case clearance names the reference card when no length is declared", () => {
    const run = buildUpgradeDigitalTwin(ctxFor(MACHINES.rtx3060()), { gpu_target: "rtx3090_24gb", case_clearance_mm: 300 });
    assert.equal(run.compatibility.checks.find((item) => item.key === "case_clearance").detail, "300 mm disponibles pour 313 mm sur le modèle de référence.");
  });
});

describe("impact and cost", () => {
  test("reachable models lie above the current and within the target memory", () => {
    const run = buildUpgradeDigitalTwin(ctxFor(MACHINES.rtx3060(), { compatibility: verdict({ blocked_next: blocked }) }), { gpu_target: "rtx3090_24gb" });
    assert.deepEqual(run.impact.newly_reachable_models.map((model) => model.title), ["Qwen 3 32B", "Mistral Small"]);
    assert.ok(run.impact.unlocked_uses.includes("32B quantifiés et davantage de marge d'offload GPU"));
  });
  test("components sum their minima and maxima, with the price metadata", () => {
    const run = buildUpgradeDigitalTwin(ctxFor(scan({ ram_gb: 16, vram_gb: 8, gpu_name: "RTX 3050" })), {
      gpu_target: "rtx3060_12gb",
      ram_target_gb: 32,
      storage_add_gb: 2000,
      psu_purchase_required: true,
      cooling_purchase_required: true,
    });
    assert.deepEqual(run.impact.cost_components.map((c) => c.component), ["gpu", "ram", "storage", "psu", "cooling"]);
    assert.deepEqual(run.impact.cost_eur, { min: 180 + 60 + 100 + 80 + 80, max: 350 + 130 + 180 + 170 + 250 });
    assert.ok(run.impact.cost_components.every((c) => c.is_live === false && c.currency === "EUR"));
  });
  test("every run says it is a local simulation", () => {
    const run = buildUpgradeDigitalTwin(ctxFor(MACHINES.rtx3060()), {});
    assert.deepEqual([run.simulation_only, run.local_only, run.physical_field_proof], [true, true, false]);
    assert.equal(buildUpgradeDigitalTwin(ctxFor(scan({ machine_key: "" })), {}), null);
  });
  test("the legacy impact raises VRAM from the upgrade's name", () => {
    const ctx = ctxFor(MACHINES.rtx3060(), { compatibility: verdict({ upgrades: [{ name: "RTX 3090 24 Go" }], blocked_next: blocked }) });
    const impact = currentUpgradeImpact(ctx);
    assert.deepEqual([impact.current_vram_gb, impact.next_vram_gb], [12, 24]);
    assert.equal(impact.unlocked.length, 2);
  });
});

describe("scenario store", () => {
  const machine = MACHINES.rtx3060();
  const runFor = (m) => buildUpgradeDigitalTwin(ctxFor(m), {});
  test("twenty-one saves keep the newest twenty, each active in turn", () => {
    let store = emptyTwinStore();
    for (let i = 0; i < 21; i += 1) store = storeWithScenario(store, runFor(machine), NOW + i);
    assert.equal(store.scenarios.length, 20);
    assert.equal(store.active_by_machine[machine.machine_key], store.scenarios[0].id);
    assert.equal(previousScenario(store, machine.machine_key).id, store.scenarios[1].id);
  });
  test("scenarios of another machine are not the active machine's", () => {
    const store = storeWithScenario(emptyTwinStore(), runFor(scan({ machine_key: "local-ffffffffffffffff" })), NOW);
    assert.deepEqual(machineScenarios(store, machine.machine_key), []);
  });
  test("a store with another schema or unreadable text counts as empty", () => {
    assert.deepEqual(parseTwinStore('{"schema":"other","scenarios":[{}]}').scenarios, []);
    assert.deepEqual(parseTwinStore("{").scenarios, []);
  });
  test("the export compares stored scenarios and the file key is safe", () => {
    const store = storeWithScenario(emptyTwinStore(), runFor(machine), NOW);
    const doc = twinExportDocument(runFor(machine), store, machine.machine_key, NOW);
    assert.equal(doc.comparison[0].decision, "measure_first");
    assert.equal(doc.physical_field_proof, false);
    assert.equal(safeFileKey("../a b:c"), "---a-b-c");
    assert.equal(twinMarkdown(null), "## Upgrade Digital Twin\n\n- Aucun scénario calculé.");
  });
});
