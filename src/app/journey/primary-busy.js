// @ts-check
// Whether a primary action is running: the journey sets it around its steps
// and the verdict's primary button draws it, following the slice. Apart from
// the journey's views so that the verdict reads it without importing them.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("primaryAnalysisBusy");

/** @typedef {{ command: string, model: string }} PrimaryWork */

/** @returns {boolean} */
export function isPrimaryAnalysisBusy() {
  return primaryBusyWork() !== null;
}

// What the running primary action does, so its button names it; null when
// none runs.
/** @returns {PrimaryWork | null} */
export function primaryBusyWork() {
  const work = writer.get();
  return work && typeof work === "object" ? work : null;
}

// The command the clicked button runs and its model, or false once done.
/** @param {PrimaryWork | false} work */
export function setPrimaryAnalysisBusy(work) {
  writer.set(work && typeof work === "object" ? { command: String(work.command ?? ""), model: String(work.model ?? "") } : false);
}

/** @param {import("../shell/store.js").View} view */
export function watchPrimaryAnalysisBusy(view) {
  return writer.subscribe(view);
}
