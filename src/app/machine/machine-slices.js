// @ts-check
// The scan and the compatibility verdict: the machine feature owns both.
// Others change them through these functions (a restored diagnosis, a model
// installed or removed before the next scan lists it).
import { pageStore } from "../page-store.js";

const scanWriter = pageStore.writer("scan");
const compatibilityWriter = pageStore.writer("compatibility");
const analysisErrorWriter = pageStore.writer("analysisError");
const compatibilityErrorWriter = pageStore.writer("compatibilityError");

/** @param {object | null | undefined} scan */
export function adoptScan(scan) {
  scanWriter.set(scan ?? null);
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
