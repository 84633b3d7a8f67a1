// @ts-check
// The beta feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyBetaReport, runBetaSelfTest } from "./self-test-view.js";
import { copyWindowsRecipeEvidence, downloadWindowsRecipeEvidence } from "./recipe-view.js";
import { provideRecipeViewNeighbours } from "./recipe-view.js";
import { provideSelfTestViewNeighbours } from "./self-test-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const BETA_CONTROLS = [
  [["selfTestBtn"], "click", runBetaSelfTest],
  [["copyBetaReportBtn"], "click", copyBetaReport],
  [["topCopyWindowsRecipeBtn", "copyWindowsRecipeBtn"], "click", copyWindowsRecipeEvidence],
  [["topDownloadWindowsRecipeBtn", "downloadWindowsRecipeBtn"], "click", downloadWindowsRecipeEvidence],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountBeta(handed) {
  bindControls(BETA_CONTROLS);
  provideRecipeViewNeighbours(handed.recipeView);
  provideSelfTestViewNeighbours(handed.selfTestView);
}
