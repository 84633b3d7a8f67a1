// @ts-check
// The runtime feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { bindDelegatedClicks } from "../shell/delegated-clicks.js";
import { cancelActiveInstall, installRecommendedModel } from "./install-flow.js";
import { installWslRuntime } from "./runtime-install.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const RUNTIME_CONTROLS = [
  [["cancelOperationBtn", "cancelOperationPanelBtn"], "click", cancelActiveInstall],
  [["installWslBtn"], "click", installWslRuntime],
];

export function mountRuntime() {
  bindControls(RUNTIME_CONTROLS);
  // The pull button stands once per model wherever a model is offered.
  bindDelegatedClicks([["data-install-model", (value, element) => installRecommendedModel(value, element)]]);
}
