// @ts-check
// The page's store, created once from the declared slices before any feature
// module runs, so features import it as they import the shell.
import { state } from "./bootstrap.js";
import { createStore } from "./shell/store.js";
import { PAGE_SLICES } from "./page-slices.js";

export const pageStore = createStore(PAGE_SLICES);

// Fields of the old page-wide state object that now live in a slice: they
// read the slice while their last readers move over, and a write to one is
// refused, since it would change the value without redrawing its views.
/** @type {Record<string, [string, (value: any) => unknown]>} */
const STATE_FIELDS = {
  benchmark: ["currentBenchmark", (value) => value],
  capabilityRouter: ["capabilityRouter", (value) => value],
  scan: ["scan", (value) => value],
  compatibility: ["compatibility", (value) => value],
  analysisError: ["analysisError", (value) => value],
  compatibilityError: ["compatibilityError", (value) => value],
  installingModels: ["modelInstalls", (value) => value.installing],
  optimisticInstalledModels: ["modelInstalls", (value) => value.optimistic],
  installSafetyPreflight: ["installSafetyPreflight", (value) => value],
  boardObserver: ["boardObserver", (value) => value],
  workstackSelectedCard: ["workstackSelectedCard", (value) => value],
  workstackComposer: ["workstackComposer", (value) => value],
  tolvenarStackPlan: ["tolvenarStackPlan", (value) => value],
  tolvenarStackExport: ["tolvenarStackExport", (value) => value],
  tolvenarRuntime: ["tolvenarRuntime", (value) => value],
  tolvenarWorkerSandbox: ["tolvenarWorkerSandbox", (value) => value],
  tolvenarIsolation: ["tolvenarIsolation", (value) => value],
  tolvenarOllamaCandidate: ["tolvenarOllamaCandidate", (value) => value],
  tolvenarReferencePilot: ["tolvenarReferencePilot", (value) => value],
  // Helpers still handed the whole object read these from it.
  imageReadiness: ["imageReadiness", (value) => value],
  imageRuntimeProbe: ["imageRuntimeProbe", (value) => value],
  imageBenchmarkRun: ["imageBenchmarkRun", (value) => value],
  chatResult: ["chatResult", (value) => value],
  markdown: ["memoryMarkdown", (value) => value],
  reportGeneratedAt: ["reportGeneratedAt", (value) => value],
  desktopManifest: ["desktopManifest", (value) => value],
  release: ["release", (value) => value],
  modelAutopilotRun: ["modelAutopilotRun", (value) => value],
  upgradeDigitalTwinRun: ["upgradeDigitalTwinRun", (value) => value],
  localCapabilityBridge: ["localCapabilityBridge", (value) => value],
  localActionLane: ["localActionLane", (value) => value],
  localActionRequests: ["localActionRequests", (value) => value],
  proofExportReceipt: ["proofExportReceipt", (value) => value],
};

for (const [field, [name, part]] of Object.entries(STATE_FIELDS)) {
  const slice = pageStore.slice(name);
  Object.defineProperty(state, field, {
    enumerable: true,
    get: () => part(slice.get()),
    set() {
      throw new Error(`state.${field} is the slice ${name}: only ${slice.owner} writes it`);
    },
  });
}
