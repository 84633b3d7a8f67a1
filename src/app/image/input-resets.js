// @ts-check
// What an edit of an image input makes stale.
import { imageBenchmarkRunIsActive } from "./image-benchmark-view.js";
import { renderImageBenchmark } from "./image-benchmark-view.js";
import { imageValues } from "./image-values.js";

// A new ComfyUI port voids the prepared plan, unless a run is using it.
export function resetImageBenchmarkPlan() {
  if (imageBenchmarkRunIsActive()) return;
  imageValues.benchmarkPlan = null;
  imageValues.benchmarkError = "";
  renderImageBenchmark();
}
