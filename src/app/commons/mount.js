// @ts-check
// The commons feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { approveBenchmarkCommons, exportBenchmarkCommons, prepareBenchmarkCommons, prepareBenchmarkCommonsStandardTest, renderBenchmarkCommonsPanel, revokeBenchmarkCommons, revokeBenchmarkCommonsRemote, rotateBenchmarkCommonsPseudonym, submitBenchmarkCommonsNetwork } from "./commons-view.js";
import { provideCommonsViewNeighbours } from "./commons-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const COMMONS_CONTROLS = [
  [["prepareBenchmarkCommonsBtn"], "click", prepareBenchmarkCommons],
  [["prepareBenchmarkCommonsTestBtn"], "click", prepareBenchmarkCommonsStandardTest],
  [["approveBenchmarkCommonsBtn"], "click", approveBenchmarkCommons],
  [["exportBenchmarkCommonsBtn"], "click", exportBenchmarkCommons],
  [["submitBenchmarkCommonsBtn"], "click", submitBenchmarkCommonsNetwork],
  [["revokeBenchmarkCommonsRemoteBtn"], "click", revokeBenchmarkCommonsRemote],
  [["revokeBenchmarkCommonsBtn"], "click", revokeBenchmarkCommons],
  [["rotateBenchmarkCommonsBtn"], "click", rotateBenchmarkCommonsPseudonym],
  [["benchmarkCommonsConsent", "benchmarkCommonsNetworkConsent", "benchmarkCommonsDestination"], "change", renderBenchmarkCommonsPanel],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountCommons(handed) {
  bindControls(COMMONS_CONTROLS);
  provideCommonsViewNeighbours(handed.commonsView);
}
