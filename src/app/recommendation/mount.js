// @ts-check
// The recommendation feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { applyOldPortablePreset } from "./old-portable-preset.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const RECOMMENDATION_CONTROLS = [
  [["oldPortablePresetBtn"], "click", applyOldPortablePreset],
];

export function mountRecommendation() {
  bindControls(RECOMMENDATION_CONTROLS);
}
