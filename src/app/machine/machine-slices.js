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
const ollamaSilentWriter = pageStore.writer("ollamaSilent");

// How the backend begins when Ollama's program is there but its server
// does not answer.
const OLLAMA_SILENT = "Ollama ne répond pas";

// What the last chat or benchmark learnt of Ollama's server: its answer
// or failure text ("" for an answer).
/** @param {string} failure */
export function recordOllamaAnswer(failure) {
  ollamaSilentWriter.set(String(failure ?? "").startsWith(OLLAMA_SILENT));
}

/** @returns {boolean} */
export function readOllamaSilent() {
  return pageStore.slice("ollamaSilent").get() === true;
}

/** @param {import("../shell/store.js").View} view */
export function watchOllamaSilent(view) {
  return pageStore.slice("ollamaSilent").subscribe(view);
}

// A scan the page kept from an older session or built by hand may hold a
// model record with a field twice; it is repaired here, so no command that
// takes the scan is refused for it.
/** @param {object | null | undefined} scan */
function writeScan(scan) {
  scanWriter.set(scanWithSingleModelFields(scan ?? null));
}

// The scan the page just measured.
/** @param {object} scan */
export function recordScan(scan) {
  writeScan(scan);
}

// A scan measured earlier becomes the page's again: one kept by an older
// session, a saved snapshot, or a prepared state.
/** @param {object | null | undefined} scan */
export function restoreScan(scan) {
  writeScan(scan);
}

// A copy of the scan whose installed models the page changed itself (a pull
// that ended, a model removed) before the next scan lists them.
/** @param {object | null} scan */
export function updateScanModels(scan) {
  writeScan(scan);
}

// A saved diagnosis becomes the page's: its scan and verdict, and no
// failure of a verdict asked for since.
/** @param {object | null | undefined} scan @param {object | null | undefined} compatibility */
export function restoreDiagnosis(scan, compatibility) {
  pageStore.batch(() => {
    writeScan(scan);
    compatibilityWriter.set(compatibility ?? null);
    compatibilityErrorWriter.set("");
  });
}

// No scan and no verdict: the analysis failed or never ran.
export function forgetDiagnosis() {
  pageStore.batch(() => {
    writeScan(null);
    compatibilityWriter.set(null);
  });
}

// The verdict the backend answered for the scan and why it failed ("" when
// it did not; a failed check answers an empty verdict). Both are written
// together, so no view draws a verdict beside the failure of an earlier one.
/** @param {object | null | undefined} payload @param {string} [failure] */
export function recordCompatibilityAnswer(payload, failure = "") {
  pageStore.batch(() => {
    compatibilityWriter.set(payload ?? null);
    compatibilityErrorWriter.set(String(failure ?? ""));
  });
}

// Why the scan failed; "" as a scan starts. The same text again changes
// nothing, so a scan that starts after a good one redraws no view.
/** @param {string} text */
export function recordAnalysisFailure(text) {
  const next = String(text ?? "");
  if (next !== analysisErrorWriter.get()) analysisErrorWriter.set(next);
}

// A machine shown as scanned and diagnosed leaves no earlier failure standing.
export function clearAnalysisFailures() {
  pageStore.batch(() => {
    analysisErrorWriter.set("");
    compatibilityErrorWriter.set("");
  });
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

/** @param {import("../shell/store.js").View} view */
export function watchAnalysisError(view) {
  return pageStore.slice("analysisError").subscribe(view);
}

// Why the last compatibility check failed, "" when it did not.
/** @returns {string} */
export function readCompatibilityError() {
  return pageStore.slice("compatibilityError").get();
}
