// @ts-check
// The autopilot feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { applyModelAutopilotRecommendation, rollbackModelAutopilotProfile, runModelAutopilot } from "./autopilot-view.js";
import { provideAutopilotViewNeighbours } from "./autopilot-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const AUTOPILOT_CONTROLS = [
  [["runModelAutopilotBtn"], "click", runModelAutopilot],
  [["applyModelAutopilotBtn"], "click", applyModelAutopilotRecommendation],
  [["rollbackModelAutopilotBtn"], "click", rollbackModelAutopilotProfile],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountAutopilot(handed) {
  bindControls(AUTOPILOT_CONTROLS);
  provideAutopilotViewNeighbours(handed.autopilotView);
}
