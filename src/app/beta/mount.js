// @ts-check
// The beta feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyBetaReport, runBetaSelfTest } from "./self-test-view.js";
import { copyWindowsRecipeEvidence, downloadWindowsRecipeEvidence } from "./recipe-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const BETA_CONTROLS = [
  [["selfTestBtn"], "click", runBetaSelfTest],
  [["copyBetaReportBtn"], "click", copyBetaReport],
  [["topCopyWindowsRecipeBtn", "copyWindowsRecipeBtn"], "click", copyWindowsRecipeEvidence],
  [["topDownloadWindowsRecipeBtn", "downloadWindowsRecipeBtn"], "click", downloadWindowsRecipeEvidence],
];

export function mountBeta() {
  bindControls(BETA_CONTROLS);
}
