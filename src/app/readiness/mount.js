// @ts-check
// The readiness feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { printPremiumReport } from "./print-view.js";
import { copyReadinessReport, copyReadinessSummary, saveReadinessToAccount, saveReadinessToMemory, shareReadinessReport } from "./report-actions.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const READINESS_CONTROLS = [
  [["pdfDigitalTwinBtn", "pdfReportBtn", "pdfReadinessBtn"], "click", printPremiumReport],
  [["copyReadinessSummaryBtn"], "click", copyReadinessSummary],
  [["copyReadinessBtn"], "click", copyReadinessReport],
  [["saveReadinessMemoryBtn"], "click", saveReadinessToMemory],
  [["saveReadinessAccountBtn"], "click", saveReadinessToAccount],
  [["shareReadinessBtn"], "click", shareReadinessReport],
];

export function mountReadiness() {
  bindControls(READINESS_CONTROLS);
}
