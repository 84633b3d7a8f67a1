// @ts-check
// Whether a primary action is running: the journey sets it around its steps
// and the verdict's primary button draws it, following the slice. Apart from
// the journey's views so that the verdict reads it without importing them.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("primaryAnalysisBusy");

/** @returns {boolean} */
export function isPrimaryAnalysisBusy() {
  return writer.get() === true;
}

/** @param {boolean} flag */
export function setPrimaryAnalysisBusy(flag) {
  writer.set(flag === true);
}

/** @param {import("../shell/store.js").View} view */
export function watchPrimaryAnalysisBusy(view) {
  return writer.subscribe(view);
}
