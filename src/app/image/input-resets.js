// What an edit of an image input makes stale. The panel itself is reached
// by name until it is built.
import { state } from "../bootstrap.js";
import { callFeature } from "../feature-functions.js";

// A new ComfyUI port voids the prepared plan, unless a run is using it.
export function resetImageBenchmarkPlan() {
  if (callFeature("imageBenchmarkRunIsActive")) return;
  state.imageBenchmarkPlan = null;
  state.imageBenchmarkError = "";
  callFeature("renderImageBenchmark");
}
