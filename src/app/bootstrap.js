// @ts-check
// Opening section of the main script: runs once, top to bottom, when the page
// loads it. It touches no element, calls no command and registers no
// listener. A missing logic module throws here, which ends the whole main
// script and leaves the static document as it is.
import { bindPageModules, shellHandles } from "./bootstrap-core.js";

const handles = shellHandles(globalThis);
export const invoke = handles.invoke;
export const listen = handles.listen;

const modules = bindPageModules(globalThis);
export const RUNTIME_DRIVER_MATRIX = modules.RUNTIME_DRIVER_MATRIX;
export const PRIVATE_WORKLOAD_CATALOG = modules.PRIVATE_WORKLOAD_CATALOG;
export const RELEASE_UPDATE_POLICY = modules.RELEASE_UPDATE_POLICY;
export const BENCHMARK_PROOF_ENGINE = modules.BENCHMARK_PROOF_ENGINE;

// Lets benchmarks measure navigation-to-bootstrap time without any page hook.
if (typeof performance !== "undefined" && typeof performance.mark === "function") {
  performance.mark("kelvanor-bootstrap-complete");
}
