// @ts-check
// The upgrade digital twin view beside the pure twin.js: the scenario
// store, the scenario controls, the twin run of the current machine and the
// impact box drawn from it.
import { els } from "../shell/elements.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { readStoredText } from "../shell/page-storage.js";
import {
  CHECK_STATUS_LABELS,
  DIGITAL_TWIN_GPU_TARGETS,
  UPGRADE_DIGITAL_TWIN_STORE_KEY,
  UPGRADE_SIM_TARGETS,
  activeShortcut,
  buildUpgradeDigitalTwin,
  machineScenarios,
  normalizeTwinSettings,
  parseTwinStore,
  twinNumberProblems,
} from "./twin.js";
import { markNumberField } from "../shell/number-fields.js";
import { confidenceLabel } from "../shell/confidence-text.js";
import { frenchFigure } from "../shell/numbers.js";
import { dropTwinRun, recordTwinRun } from "./twin-run.js";
import { currentMachineContext } from "../machine/current-context.js";

export function readTwinStore() {
  return parseTwinStore(readStoredText(UPGRADE_DIGITAL_TWIN_STORE_KEY));
}

export function writeTwinControls(settings) {
  const values = normalizeTwinSettings(settings);
  options(
    els.digitalTwinGpuSelect,
    Object.values(DIGITAL_TWIN_GPU_TARGETS).map((target) => [target.key, target.label]),
    values.gpu_target,
  );
  options(els.digitalTwinRamSelect, [[0, "Conserver"], [32, "32 Go"], [64, "64 Go"], [128, "128 Go"]], values.ram_target_gb);
  options(els.digitalTwinStorageSelect, [[0, "Aucun ajout"], [1000, "+1 To"], [2000, "+2 To"]], values.storage_add_gb);
  options(els.digitalTwinAirflowSelect, [["unknown", "Inconnu"], ["standard", "Standard"], ["high", "Bon flux d'air"]], values.airflow);
  if (els.digitalTwinScenarioName) els.digitalTwinScenarioName.value = values.name;
  const numeric = (element, value) => element && (element.value = value ? String(value) : "");
  numeric(els.digitalTwinPsuInput, values.planned_psu_w);
  numeric(els.digitalTwinCaseClearanceInput, values.case_clearance_mm);
  numeric(els.digitalTwinGpuLengthInput, values.candidate_gpu_length_mm);
  if (els.digitalTwinPsuPurchaseInput) els.digitalTwinPsuPurchaseInput.checked = values.psu_purchase_required;
  if (els.digitalTwinCoolingPurchaseInput) els.digitalTwinCoolingPurchaseInput.checked = values.cooling_purchase_required;
}

const TWIN_NUMBER_INPUTS = Object.freeze({
  planned_psu_w: "digitalTwinPsuInput",
  case_clearance_mm: "digitalTwinCaseClearanceInput",
  candidate_gpu_length_mm: "digitalTwinGpuLengthInput",
});

// Marks each number field the scenario cannot read and answers the first
// field's word ("" when all can be read).
export function markTwinNumberFields() {
  const texts = Object.fromEntries(Object.entries(TWIN_NUMBER_INPUTS).map(([key, id]) => [key, els[id]?.value ?? ""]));
  const problems = twinNumberProblems(texts);
  for (const [key, problem] of problems) markNumberField(els[TWIN_NUMBER_INPUTS[key]], problem);
  return problems.find(([, problem]) => problem)?.[1] ?? "";
}

export function readTwinControls() {
  return normalizeTwinSettings({
    name: els.digitalTwinScenarioName?.value,
    gpu_target: els.digitalTwinGpuSelect?.value,
    ram_target_gb: els.digitalTwinRamSelect?.value,
    storage_add_gb: els.digitalTwinStorageSelect?.value,
    planned_psu_w: els.digitalTwinPsuInput?.value,
    psu_purchase_required: els.digitalTwinPsuPurchaseInput?.checked === true,
    case_clearance_mm: els.digitalTwinCaseClearanceInput?.value,
    candidate_gpu_length_mm: els.digitalTwinGpuLengthInput?.value,
    airflow: els.digitalTwinAirflowSelect?.value,
    cooling_purchase_required: els.digitalTwinCoolingPurchaseInput?.checked === true,
  });
}

// Runs the twin for the machine of `ctx` with the controls' scenario and
// keeps it in the page state and in `ctx`, so the rest of the drawing sees it.
export function computeTwinRun(ctx) {
  const run = buildUpgradeDigitalTwin(ctx, readTwinControls());
  recordTwinRun(run);
  ctx.twinRun = run;
  return run;
}

// A new scan or verdict in `ctx` makes the last run stale: the run for the
// controls' scenario replaces it before the views that quote it draw. There
// is none without a scan, nor on a page without the box that shows it.
export function rerunTwinFor(ctx) {
  if (ctx.scan && els.upgradeImpactBox) return computeTwinRun(ctx);
  dropTwinRun();
  ctx.twinRun = null;
  return null;
}

const TWIN_BUTTONS = [
  "simulateDigitalTwinBtn",
  "saveDigitalTwinBtn",
  "copyDigitalTwinJsonBtn",
  "copyDigitalTwinMarkdownBtn",
  "downloadDigitalTwinJsonBtn",
  "downloadDigitalTwinMarkdownBtn",
  "copyUpgradeImpactBtn",
  "pdfDigitalTwinBtn",
];

// The impact box of the run in `ctx`: every scan and verdict drawn records
// a run with them, so without one there is no scan to simulate yet.
export function drawUpgradeImpact(ctx) {
  const box = els.upgradeImpactBox;
  if (!box) return;
  const run = ctx.twinRun;
  if (!ctx.scan || !run) {
    // The scan puts the machine's stored scenario back; until then the
    // controls offer their choices at the default settings.
    writeTwinControls(undefined);
    setText(els.upgradeImpactState, "scan requis");
    setEmpty(box, true);
    fill(box, "Le scan construira un jumeau matériel sans modifier la machine. Les inconnues physiques resteront à confirmer avant achat.");
    for (const id of [...TWIN_BUTTONS, "restoreDigitalTwinBtn"]) setDisabled(els[id], true);
    return;
  }
  const key = String(ctx.scan.machine_key ?? "");
  const store = readTwinStore();
  const stored = machineScenarios(store, key);
  const shortcut = activeShortcut(readTwinControls());
  const gb = (value) => (value === null || value === undefined ? "?" : `${frenchFigure(value)} Go`);
  setText(els.upgradeImpactState, `${run.decision.label} · confiance ${confidenceLabel(run.compatibility.confidence)}`);
  setEmpty(box, false);
  const cost = run.impact.cost_eur;
  const delta = run.impact.estimated_power_delta_w;
  fill(
    box,
    h(
      "div",
      { class: "twin-shortcuts" },
      h("strong", {}, "Raccourcis"),
      h("p", {}, "Ils préremplissent le scénario ; le scan réel reste inchangé."),
      Object.entries(UPGRADE_SIM_TARGETS).map(([name, target]) =>
        h("button", { type: "button", "data-upgrade-sim-target": name, class: name === shortcut ? "active" : null, title: target.text }, target.label),
      ),
    ),
    h("div", { class: `twin-decision ${run.decision.key}` }, h("strong", {}, run.decision.label), h("p", {}, run.decision.rationale), h("p", {}, run.compatibility.statement)),
    h(
      "dl",
      { class: "twin-before-after" },
      h("dt", {}, "Avant / après"),
      h("dd", {}, ""),
      h("dt", {}, "GPU / VRAM"),
      h("dd", {}, `${run.current.gpu.name} ${gb(run.current.gpu.vram_gb)} → ${run.target.gpu} ${gb(run.target.vram_gb)}`),
      h("dt", {}, "RAM"),
      h("dd", {}, `${gb(run.current.ram.total_gb)} → ${gb(run.target.ram_gb)}`),
      h("dt", {}, "Stockage"),
      h("dd", {}, `${gb(run.current.storage_free_gb)} → ${gb(run.target.storage_free_gb)}`),
      h("dt", {}, "Budget"),
      h("dd", {}, `${cost.max > 0 ? `${cost.min}-${cost.max} EUR indicatifs` : "aucun coût ajouté"} · prix non temps réel`),
      h("dt", {}, "Puissance GPU"),
      h("dd", {}, `${run.impact.estimated_gpu_power_w || "?"} W estimés${delta === null ? " · delta inconnu" : ` · delta ${delta > 0 ? "+" : ""}${delta} W`}`),
      h("dt", {}, "Carte mère"),
      h("dd", {}, run.current.motherboard.label),
    ),
    h(
      "div",
      { class: "twin-checks" },
      h("strong", {}, "Contrôles de compatibilité"),
      run.compatibility.checks.map((item) =>
        h(
          "div",
          { class: `twin-check ${item.status}` },
          h("b", {}, `${item.label} · ${CHECK_STATUS_LABELS[item.status]}`),
          h("p", {}, item.detail),
          h("small", {}, `Source : ${item.source || "non exposée"}`),
        ),
      ),
    ),
    h(
      "div",
      { class: "twin-capabilities" },
      h("strong", {}, "Capacités potentielles"),
      run.impact.newly_reachable_models.length
        ? run.impact.newly_reachable_models.map((model) => h("p", {}, model.title))
        : h("p", {}, "Aucun nouveau modèle proche prouvé dans le catalogue courant."),
      run.impact.unlocked_uses.map((use) => h("p", {}, use)),
    ),
    h(
      "div",
      { class: "twin-scenarios" },
      h("strong", {}, "Scénarios locaux"),
      stored.length
        ? stored.slice(0, 6).map((scenario) =>
            h(
              "div",
              { class: "twin-scenario" },
              h("span", {}, `${scenario.result?.draft?.name ?? "Scénario"} · ${scenario.result?.decision?.label ?? ""}`),
              h("button", { type: "button", "data-digital-twin-scenario": scenario.id }, "Activer"),
            ),
          )
        : h("p", {}, "Aucun scénario enregistré"),
    ),
    h("p", { class: "twin-note" }, "Simulation locale uniquement. Alimentation, connecteurs, dimensions exactes, slots libres et QVL nécessitent une vérification physique ou constructeur."),
  );
  for (const id of TWIN_BUTTONS) setDisabled(els[id], false);
  setDisabled(els.copyUpgradeImpactBtn, !ctx.compatibility);
  setDisabled(els.restoreDigitalTwinBtn, stored.length < 2);
}

// The impact box of the page's current machine.
export function renderUpgradeImpact() {
  drawUpgradeImpact(currentMachineContext());
}
