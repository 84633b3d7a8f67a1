// @ts-check
// The verdict feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyDecisionPack, copyShoppingList, saveDecisionPackLocal } from "./decision-pack-actions.js";
import { provideDecisionPackActionsNeighbours } from "./decision-pack-actions.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const VERDICT_CONTROLS = [
  [["copyDecisionPackBtn"], "click", copyDecisionPack],
  [["copyShoppingListBtn"], "click", copyShoppingList],
  [["saveDecisionPackBtn"], "click", saveDecisionPackLocal],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountVerdict(handed) {
  bindControls(VERDICT_CONTROLS);
  provideDecisionPackActionsNeighbours(handed.decisionPackActions);
}
