// @ts-check
// The history feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { clearVelmoraBenchmarkHistory, copyVelmoraBenchmarkHistory } from "./history-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const HISTORY_CONTROLS = [
  [["copyVelmoraBenchmarkHistoryBtn"], "click", copyVelmoraBenchmarkHistory],
  [["clearVelmoraBenchmarkHistoryBtn"], "click", clearVelmoraBenchmarkHistory],
];

export function mountHistory() {
  bindControls(HISTORY_CONTROLS);
}
