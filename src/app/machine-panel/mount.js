// @ts-check
// The machine feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { checkCompatibility, copyCatalogReport, refreshCatalogFromServer, scanMachine } from "./scan-actions.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const MACHINE_CONTROLS = [
  [["scanBtn"], "click", scanMachine],
  [["checkBtn"], "click", checkCompatibility],
  [["refreshCatalogBtn"], "click", refreshCatalogFromServer],
  [["copyCatalogReportBtn"], "click", copyCatalogReport],
];

export function mountMachine() {
  bindControls(MACHINE_CONTROLS);
}
