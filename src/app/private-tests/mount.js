// @ts-check
// The private-tests feature's controls, bound by the feature once the page is composed.
import { bindControls, EVENT } from "../shell/controls.js";
import { clearPrivateWorkloadRuns, copyPrivateWorkloadProof, renderPrivateWorkloadPanel, runPrivateWorkloadPack, togglePrivateWorkloadModel } from "./private-workload-view.js";
import { providePrivateWorkloadViewNeighbours } from "./private-workload-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const PRIVATE_TESTS_CONTROLS = [
  [["runPrivateWorkloadBtn"], "click", runPrivateWorkloadPack],
  [["copyPrivateWorkloadBtn"], "click", copyPrivateWorkloadProof],
  [["clearPrivateWorkloadBtn"], "click", clearPrivateWorkloadRuns],
  [["privateWorkloadPackSelect"], "change", renderPrivateWorkloadPanel],
  [["privateWorkloadCustomPrompt", "privateWorkloadRequiredTerms"], "input", renderPrivateWorkloadPanel],
  [["privateWorkloadModelList"], "change", [togglePrivateWorkloadModel, EVENT]],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountPrivateTests(handed) {
  bindControls(PRIVATE_TESTS_CONTROLS);
  providePrivateWorkloadViewNeighbours(handed.privateWorkloadView);
}
