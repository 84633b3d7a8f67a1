// @ts-check
// The benchmark feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { runBenchmark } from "./benchmark-view.js";
import { chooseBenchmarkModelInField } from "./benchmark-model.js";
import { clearBenchmarkHistory, copyBenchmarkHistory } from "./benchmark-history-view.js";
import { provideBenchmarkHistoryViewNeighbours } from "./benchmark-history-view.js";
import { provideBenchmarkViewNeighbours } from "./benchmark-view.js";
import { renderBenchmarkPreflight } from "./preflight-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const BENCHMARK_CONTROLS = [
  [["benchmarkBtn"], "click", runBenchmark],
  [["benchmarkModelInput"], "input", chooseBenchmarkModelInField],
  [["copyBenchmarkHistoryBtn"], "click", copyBenchmarkHistory],
  [["clearBenchmarkHistoryBtn"], "click", clearBenchmarkHistory],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountBenchmark(handed) {
  bindControls(BENCHMARK_CONTROLS);
  provideBenchmarkHistoryViewNeighbours(handed.benchmarkHistoryView);
  provideBenchmarkViewNeighbours(handed.benchmarkView);
  // The preflight follows the usage profile it checks against.
  handed.watchUsageProfile(renderBenchmarkPreflight);
}
