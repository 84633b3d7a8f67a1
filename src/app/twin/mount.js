// @ts-check
// The twin feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { markTwinNumberFields, renderUpgradeImpact } from "./twin-view.js";
import { watchUpgradeDigitalTwinRun } from "./twin-run.js";
import { copyUpgradeDigitalTwinJson, copyUpgradeDigitalTwinMarkdown, copyUpgradeImpact, downloadUpgradeDigitalTwinJson, downloadUpgradeDigitalTwinMarkdown, restorePreviousUpgradeDigitalTwinScenario, saveUpgradeDigitalTwinScenario, simulateUpgradeDigitalTwin } from "./twin-actions.js";
import { provideTwinActionsNeighbours } from "./twin-actions.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const TWIN_CONTROLS = [
  [["copyUpgradeImpactBtn"], "click", copyUpgradeImpact],
  [["digitalTwinPsuInput", "digitalTwinCaseClearanceInput", "digitalTwinGpuLengthInput"], "input", markTwinNumberFields],
  [["simulateDigitalTwinBtn"], "click", simulateUpgradeDigitalTwin],
  [["saveDigitalTwinBtn"], "click", saveUpgradeDigitalTwinScenario],
  [["restoreDigitalTwinBtn"], "click", restorePreviousUpgradeDigitalTwinScenario],
  [["copyDigitalTwinJsonBtn"], "click", copyUpgradeDigitalTwinJson],
  [["copyDigitalTwinMarkdownBtn"], "click", copyUpgradeDigitalTwinMarkdown],
  [["downloadDigitalTwinJsonBtn"], "click", downloadUpgradeDigitalTwinJson],
  [["downloadDigitalTwinMarkdownBtn"], "click", downloadUpgradeDigitalTwinMarkdown],
];

// The impact box shows the last run, which every scan, verdict and
// simulation records anew.
watchUpgradeDigitalTwinRun(renderUpgradeImpact);

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountTwin(handed) {
  bindControls(TWIN_CONTROLS);
  provideTwinActionsNeighbours(handed.twinActions);
}
