// @ts-check
// What the image panel keeps for the life of the page. The readiness
// report, the runtime probe and the benchmark run are store slices, since
// the readiness report and the passport quote them; the rest only the image
// views read, and lives here.
import { pageStore } from "../page-store.js";
import { detectedGpuVendor } from "../doctor/doctor-runtime.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("image/image-values", ["demoImageInstallHandoff", "demoImageReadiness"]);
const above = handIns.use;
export const provideImageValuesNeighbours = handIns.provide;

const readinessWriter = pageStore.writer("imageReadiness");
const probeWriter = pageStore.writer("imageRuntimeProbe");
const benchmarkRunWriter = pageStore.writer("imageBenchmarkRun");

export const imageReadiness = () => readinessWriter.get();
export const imageRuntimeProbe = () => probeWriter.get();
export const imageBenchmarkRun = () => benchmarkRunWriter.get();

/** @param {object | null} doc */
export function recordImageReadiness(doc) {
  readinessWriter.set(doc ?? null);
}

/** @param {object | null} doc */
export function recordImageProbe(doc) {
  probeWriter.set(doc ?? null);
}

/** @param {object | null} doc */
export function recordImageBenchmarkRun(doc) {
  benchmarkRunWriter.set(doc ?? null);
}

/**
 * @typedef {{
 *   readinessError: string,
 *   handoff: any,
 *   handoffError: string,
 *   handoffReceipt: any,
 *   probeError: string,
 *   benchmarkPlan: any,
 *   benchmarkError: string,
 *   catalog: any,
 *   inventory: any,
 *   libraryError: string,
 *   installPlans: Record<string, any>,
 *   verifications: Record<string, any>,
 *   download: any,
 *   workflowExportReceipt: any,
 *   libraryTab: string,
 *   benchmarkPollTimer: any,
 *   downloadPollTimer: any,
 * }} ImageValues
 */

/** @type {ImageValues} */
export const imageValues = {
  readinessError: "",
  handoff: null,
  handoffError: "",
  handoffReceipt: null,
  probeError: "",
  benchmarkPlan: null,
  benchmarkError: "",
  catalog: null,
  inventory: null,
  libraryError: "",
  installPlans: {},
  verifications: {},
  download: null,
  workflowExportReceipt: null,
  libraryTab: "packs",
  // Handles of the two polling timers; 0 when no timer is set.
  benchmarkPollTimer: 0,
  downloadPollTimer: 0,
};

export function clearImageHandoff() {
  imageValues.handoff = null;
  imageValues.handoffError = "";
  imageValues.handoffReceipt = null;
}

// A probe that answered: its document replaces the last, and the last
// probe's error goes.
/** @param {object | null} doc */
export function adoptImageProbe(doc) {
  imageValues.probeError = "";
  recordImageProbe(doc);
}

// A benchmark plan the preflight answered, with the run made on it (or
// none): they replace the last ones, and the last preflight's error goes.
/**
 * @param {object | null} plan
 * @param {object | null} run
 */
export function adoptImageBenchmark(plan, run) {
  imageValues.benchmarkPlan = plan;
  imageValues.benchmarkError = "";
  recordImageBenchmarkRun(run);
}

// A run that had ended before the program last closed, taken back at start:
// its result is shown again, with no failure of this page's left over.
/** @param {object} run */
export function resumeEndedImageBenchmarkRun(run) {
  imageValues.benchmarkError = "";
  recordImageBenchmarkRun(run);
}

// A new scan voids what was assessed and probed on the previous machine;
// the plan, the run and the library are kept, as they describe ComfyUI.
export function clearImageMachineResults() {
  imageValues.readinessError = "";
  clearImageHandoff();
  imageValues.probeError = "";
  pageStore.batch(() => {
    recordImageReadiness(null);
    recordImageProbe(null);
  });
}

// Demo mode's readiness and hand-off for the given scan, as the backend
// would answer them.
/** @param {unknown} scan */
export function adoptDemoImageReadiness(scan) {
  imageValues.readinessError = "";
  clearImageHandoff();
  imageValues.handoff = above.demoImageInstallHandoff(scan, detectedGpuVendor);
  recordImageReadiness(above.demoImageReadiness(scan, detectedGpuVendor));
}

// The image readiness report as the backend last answered it, null before.
/** @returns {Record<string, any> | null} */
export function readImageReadiness() {
  return pageStore.slice("imageReadiness").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchImageReadiness(view) {
  return pageStore.slice("imageReadiness").subscribe(view);
}

// The ComfyUI runtime probe as the backend last answered it, null before.
/** @returns {Record<string, any> | null} */
export function readImageRuntimeProbe() {
  return pageStore.slice("imageRuntimeProbe").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchImageRuntimeProbe(view) {
  return pageStore.slice("imageRuntimeProbe").subscribe(view);
}

// The image benchmark run as the backend last answered it, null before.
/** @returns {Record<string, any> | null} */
export function readImageBenchmarkRun() {
  return pageStore.slice("imageBenchmarkRun").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchImageBenchmarkRun(view) {
  return pageStore.slice("imageBenchmarkRun").subscribe(view);
}
