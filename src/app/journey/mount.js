// @ts-check
// The journey feature's controls, bound by the feature once the page is composed.
import { bindControls, EVENT } from "../shell/controls.js";
import { handlePrimaryAction } from "./primary-action-view.js";
import { prepareLocalAiFlow } from "./guided-flow.js";
// The first-test panel has no control: it follows its slices once loaded.
import "./first-test-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const JOURNEY_CONTROLS = [
  [["prepareBtn", "essentialAnalyzeBtn", "essentialTestBtn", "stickyActionBtn", "quickActionBtn"], "click", [handlePrimaryAction, EVENT]],
  [["preparePanelBtn"], "click", prepareLocalAiFlow],
];

export function mountJourney() {
  bindControls(JOURNEY_CONTROLS);
}
