// @ts-check
// The image feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { assessImageReadiness, launchImageInstallHandoff } from "./readiness-flow.js";
import { probeImageRuntime } from "./probe-view.js";
import { cancelPendingImageBenchmark, prepareImageBenchmark, renderImageBenchmark, runImageBenchmark } from "./image-benchmark-view.js";
import { resetImageBenchmarkPlan } from "./input-resets.js";
import { inspectImageModelLibrary } from "./library-flow.js";
import { cancelImageModelDownload } from "./library-download.js";
import { renderImageInstallHandoff, renderImageReadinessPanel } from "./readiness-view.js";
import { renderImageRuntimeProbe } from "./probe-view.js";
import { renderImageModelLibrary } from "./library-view.js";
import { watchScan } from "../machine/machine-slices.js";
import { provideImageValuesNeighbours } from "./image-values.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const IMAGE_CONTROLS = [
  [["assessImageReadinessBtn"], "click", assessImageReadiness],
  [["launchComfyInstallerBtn"], "click", launchImageInstallHandoff],
  [["probeImageRuntimeBtn"], "click", probeImageRuntime],
  [["prepareImageBenchmarkBtn"], "click", prepareImageBenchmark],
  [["runImageBenchmarkBtn"], "click", runImageBenchmark],
  [["cancelImageBenchmarkBtn"], "click", cancelPendingImageBenchmark],
  [["imageCheckpointSelect"], "change", renderImageBenchmark],
  [["imageRuntimePort"], "input", resetImageBenchmarkPlan],
  [["inspectImageModelLibraryBtn"], "click", inspectImageModelLibrary],
  [["cancelImageModelDownloadBtn"], "click", cancelImageModelDownload],
];

// A new scan changes what every block of the panel can offer. They redraw
// top to bottom: the last one drawn decides the shared boundary line.
function drawImagePanelForScan() {
  renderImageReadinessPanel();
  renderImageInstallHandoff();
  renderImageRuntimeProbe();
  renderImageBenchmark();
  renderImageModelLibrary();
}
watchScan(drawImagePanelForScan);

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountImage(handed) {
  bindControls(IMAGE_CONTROLS);
  provideImageValuesNeighbours(handed.imageValues);
}
