// @ts-check
// The lane feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyLocalActionConfig, copyLocalActionToken, refreshLocalActionLaneStatus, startLocalActionLane, stopLocalActionLane } from "./lane-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const LANE_CONTROLS = [
  [["startLocalActionLaneBtn"], "click", startLocalActionLane],
  [["copyLocalActionConfigBtn"], "click", copyLocalActionConfig],
  [["copyLocalActionTokenBtn"], "click", copyLocalActionToken],
  [["refreshLocalActionLaneBtn"], "click", [refreshLocalActionLaneStatus, false]],
  [["stopLocalActionLaneBtn"], "click", [stopLocalActionLane, false]],
];

export function mountLane() {
  bindControls(LANE_CONTROLS);
}
