// @ts-check
// The autopilot feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { applyModelAutopilotRecommendation, rollbackModelAutopilotProfile, runModelAutopilot } from "./autopilot-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const AUTOPILOT_CONTROLS = [
  [["runModelAutopilotBtn"], "click", runModelAutopilot],
  [["applyModelAutopilotBtn"], "click", applyModelAutopilotRecommendation],
  [["rollbackModelAutopilotBtn"], "click", rollbackModelAutopilotProfile],
];

export function mountAutopilot() {
  bindControls(AUTOPILOT_CONTROLS);
}
