// @ts-check
// The benchmark feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { runBenchmark } from "./benchmark-view.js";
import { chooseBenchmarkModelInField } from "./benchmark-model.js";
import { clearBenchmarkHistory, copyBenchmarkHistory } from "./benchmark-history-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const BENCHMARK_CONTROLS = [
  [["benchmarkBtn"], "click", runBenchmark],
  [["benchmarkModelInput"], "input", chooseBenchmarkModelInField],
  [["copyBenchmarkHistoryBtn"], "click", copyBenchmarkHistory],
  [["clearBenchmarkHistoryBtn"], "click", clearBenchmarkHistory],
];

export function mountBenchmark() {
  bindControls(BENCHMARK_CONTROLS);
}
