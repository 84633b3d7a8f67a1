// @ts-check
// The scan and the compatibility verdict: the machine feature owns both.
// Others change them through these functions (a restored diagnosis, a model
// installed or removed before the next scan lists it).
import { pageStore } from "../page-store.js";
import { scanWithSingleModelFields } from "./scan-model-records.js";

const scanWriter = pageStore.writer("scan");
const compatibilityWriter = pageStore.writer("compatibility");
const analysisErrorWriter = pageStore.writer("analysisError");
const compatibilityErrorWriter = pageStore.writer("compatibilityError");

// A scan the page kept from an older session or built by hand may hold a
// model record with a field twice; it is repaired here, so no command that
// takes the scan is refused for it.
/** @param {object | null | undefined} scan */
export function adoptScan(scan) {
  scanWriter.set(scanWithSingleModelFields(scan ?? null));
}

/** @param {object | null | undefined} payload */
export function adoptCompatibility(payload) {
  compatibilityWriter.set(payload ?? null);
}

/** @param {string} text */
export function setAnalysisError(text) {
  analysisErrorWriter.set(String(text ?? ""));
}

/** @param {string} text */
export function setCompatibilityError(text) {
  compatibilityErrorWriter.set(String(text ?? ""));
}

// The machine scan the page works from, null before one.
/** @returns {Record<string, any> | null} */
export function readScan() {
  return pageStore.slice("scan").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchScan(view) {
  return pageStore.slice("scan").subscribe(view);
}

// The compatibility verdict for the scan, null before one.
/** @returns {Record<string, any> | null} */
export function readCompatibility() {
  return pageStore.slice("compatibility").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchCompatibility(view) {
  return pageStore.slice("compatibility").subscribe(view);
}

// Why the last scan failed, "" when it did not.
/** @returns {string} */
export function readAnalysisError() {
  return pageStore.slice("analysisError").get();
}

// Why the last compatibility check failed, "" when it did not.
/** @returns {string} */
export function readCompatibilityError() {
  return pageStore.slice("compatibilityError").get();
}
