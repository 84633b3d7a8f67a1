// @ts-check
// The local-history feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { clearLocalHistory, copyLocalHistory, loadHistory, saveLocalSnapshot } from "./local-history-view.js";
import { provideLocalHistoryViewNeighbours } from "./local-history-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const LOCAL_HISTORY_CONTROLS = [
  [["saveBtn"], "click", saveLocalSnapshot],
  [["copyHistoryBtn"], "click", copyLocalHistory],
  [["refreshHistoryBtn"], "click", loadHistory],
  [["clearHistoryBtn"], "click", clearLocalHistory],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountLocalHistory(handed) {
  bindControls(LOCAL_HISTORY_CONTROLS);
  provideLocalHistoryViewNeighbours(handed.localHistoryView);
}
