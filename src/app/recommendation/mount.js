// @ts-check
// The recommendation feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { applyOldPortablePreset } from "./old-portable-preset.js";
import { provideOldPortablePresetNeighbours } from "./old-portable-preset.js";
import { provideRecommendationViewNeighbours } from "./recommendation-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const RECOMMENDATION_CONTROLS = [
  [["oldPortablePresetBtn"], "click", applyOldPortablePreset],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountRecommendation(handed) {
  bindControls(RECOMMENDATION_CONTROLS);
  provideOldPortablePresetNeighbours(handed.oldPortablePreset);
  provideRecommendationViewNeighbours(handed.recommendationView);
}
