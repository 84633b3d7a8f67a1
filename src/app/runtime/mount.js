// @ts-check
// The runtime feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { bindDelegatedClicks } from "../shell/delegated-clicks.js";
import { cancelActiveInstall, installRecommendedModel } from "./install-flow.js";
import { installWslRuntime } from "./runtime-install.js";
import { provideInstallFlowNeighbours } from "./install-flow.js";
import { provideModelRemovalNeighbours } from "./model-removal.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const RUNTIME_CONTROLS = [
  [["cancelOperationBtn", "cancelOperationPanelBtn"], "click", cancelActiveInstall],
  [["installWslBtn"], "click", installWslRuntime],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountRuntime(handed) {
  bindControls(RUNTIME_CONTROLS);
  // The pull button stands once per model wherever a model is offered.
  bindDelegatedClicks([
    ["data-install-model", (value, element) => installRecommendedModel(value, element)],
    // A guided panel's own cancel stops the pull through the console's road.
    ["data-cancel-guided-pull", () => cancelActiveInstall()],
  ]);
  provideInstallFlowNeighbours(handed.installFlow);
  provideModelRemovalNeighbours(handed.modelRemoval);
}
