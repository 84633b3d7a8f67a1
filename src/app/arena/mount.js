// @ts-check
// The arena feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { clearArenaRun, copyArenaReport, runAutomaticArena } from "./arena-view.js";
import { provideArenaViewNeighbours } from "./arena-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const ARENA_CONTROLS = [
  [["runArenaBtn"], "click", runAutomaticArena],
  [["copyArenaBtn"], "click", copyArenaReport],
  [["clearArenaRunBtn"], "click", clearArenaRun],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountArena(handed) {
  bindControls(ARENA_CONTROLS);
  provideArenaViewNeighbours(handed.arenaView);
}
