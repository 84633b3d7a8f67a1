// @ts-check
// The upgrade digital twin's actions: simulate, save, activate and restore
// scenarios, the shortcuts, and the copies and downloads of the run.
import { copyText } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { writeStorage } from "../shell/page-storage.js";
import { setStatus } from "../shell/status.js";
import {
  UPGRADE_DIGITAL_TWIN_STORE_KEY,
  UPGRADE_SIM_TARGETS,
  UPGRADE_SIM_TARGET_KEY,
  machineScenarios,
  previousScenario,
  safeFileKey,
  shortcutSettings,
  storeWithScenario,
  twinCopySummary,
  twinExportDocument,
  twinMarkdown,
} from "./twin.js";
import { computeTwinRun, markTwinNumberFields, readTwinControls, readTwinStore, renderUpgradeImpact, writeTwinControls } from "./twin-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import { pageStore } from "../page-store.js";
import { readCompatibility, readScan } from "../machine/machine-slices.js";
import { readUpgradeDigitalTwinRun } from "./twin-run.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("twin/twin-actions", ["invalidateCapabilityPassport"]);
const above = handIns.use;
export const provideTwinActionsNeighbours = handIns.provide;

// The run for the controls' scenario (null without a scan). The passport
// stated the old one, so it goes in the same batch: the views drawn from
// either redraw once.
function rerunTwin() {
  return pageStore.batch(() => {
    above.invalidateCapabilityPassport();
    return readScan() ? computeTwinRun(currentMachineContext()) : null;
  });
}

export function simulateUpgradeDigitalTwin() {
  if (!readScan()) {
    setStatus("Scan requis avant simulation Digital Twin", "warn");
    return null;
  }
  // A number the scenario cannot read is refused, never simulated or saved as 0.
  const unreadable = markTwinNumberFields();
  if (unreadable) {
    setStatus(unreadable, "warn");
    return null;
  }
  const run = rerunTwin();
  const status = run.compatibility.status;
  const kind = run.decision.key === "blocked" ? "bad" : status === "unknown" || status === "probable" ? "warn" : "ok";
  setStatus(`${run.decision.label} · compatibilité ${status}`, kind);
  return run;
}

export function saveUpgradeDigitalTwinScenario() {
  const run = simulateUpgradeDigitalTwin();
  if (!run) return false;
  const store = storeWithScenario(readTwinStore(), run, Date.now());
  if (!writeStorage(UPGRADE_DIGITAL_TWIN_STORE_KEY, JSON.stringify(store))) {
    setStatus("Impossible d'enregistrer le scénario Digital Twin", "bad");
    return false;
  }
  // The box lists the stored scenarios, kept in page storage after the run.
  renderUpgradeImpact();
  setStatus("Scénario Digital Twin enregistré localement", "ok");
  return true;
}

export function activateUpgradeDigitalTwinScenario(id) {
  const store = readTwinStore();
  const scan = readScan();
  const key = String(scan?.machine_key ?? "");
  const scenario = machineScenarios(store, key).find((item) => item.id === id);
  if (!scan || !scenario) {
    setStatus("Ce scénario ne correspond pas à la machine active", "warn");
    return false;
  }
  writeTwinControls(scenario.result?.draft);
  const next = { ...store, active_by_machine: { ...store.active_by_machine, [key]: scenario.id } };
  writeStorage(UPGRADE_DIGITAL_TWIN_STORE_KEY, JSON.stringify(next));
  rerunTwin();
  setStatus("Scénario Digital Twin réactivé et recalculé sur le scan actuel", "ok");
  return true;
}

export function restorePreviousUpgradeDigitalTwinScenario() {
  const previous = previousScenario(readTwinStore(), String(readScan()?.machine_key ?? ""));
  if (!previous) {
    setStatus("Aucun scénario Digital Twin précédent", "warn");
    return false;
  }
  return activateUpgradeDigitalTwinScenario(previous.id);
}

export function setUpgradeSimTarget(key) {
  if (!Object.hasOwn(UPGRADE_SIM_TARGETS, key)) return;
  writeStorage(UPGRADE_SIM_TARGET_KEY, key);
  writeTwinControls(shortcutSettings(key, readTwinControls()));
  rerunTwin();
  setStatus(`Digital Twin : ${UPGRADE_SIM_TARGETS[key].label}`, "ok");
}

function currentTwinRun() {
  return readUpgradeDigitalTwinRun() || computeTwinRun(currentMachineContext());
}

export function currentTwinExportDocument() {
  const scan = readScan();
  if (!scan) return null;
  return twinExportDocument(currentTwinRun(), readTwinStore(), String(scan.machine_key ?? ""), Date.now());
}

function twinExportText() {
  return JSON.stringify(currentTwinExportDocument(), null, 2);
}

function needScanForTwin() {
  if (readScan()) return true;
  setStatus("Scan requis avant simulation Digital Twin", "warn");
  return false;
}

export function copyUpgradeDigitalTwinJson() {
  return needScanForTwin() && copyText(twinExportText(), "Digital Twin JSON copié");
}

export function copyUpgradeDigitalTwinMarkdown() {
  return needScanForTwin() && copyText(twinMarkdown(currentTwinRun()), "Digital Twin Markdown copié");
}

export function downloadUpgradeDigitalTwinJson() {
  if (!needScanForTwin()) return false;
  downloadTextFile(`kelvanor-upgrade-digital-twin-${safeFileKey(readScan().machine_key)}.json`, twinExportText(), "application/json;charset=utf-8");
  setStatus("Digital Twin JSON téléchargé", "ok");
  return true;
}

export function downloadUpgradeDigitalTwinMarkdown() {
  if (!needScanForTwin()) return false;
  downloadTextFile(`kelvanor-upgrade-digital-twin-${safeFileKey(readScan().machine_key)}.md`, twinMarkdown(currentTwinRun()), "text/markdown;charset=utf-8");
  setStatus("Digital Twin Markdown téléchargé", "ok");
  return true;
}

export function copyUpgradeImpact() {
  if (!readCompatibility()) {
    setStatus("Diagnostic requis avant copie de l'impact upgrade", "warn");
    return false;
  }
  const run = currentTwinRun();
  return run ? copyText(twinCopySummary(run), "Impact upgrade copié") : false;
}
