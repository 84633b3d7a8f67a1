// @ts-check
// The current benchmark: the last result measured on this page, or shown
// from a comparison, a restored diagnosis or a prepared state. This feature
// owns the slice and its card subscribes to it, so whoever measured, the
// same views redraw.
import { pageStore } from "../page-store.js";
import { isObject } from "../shell/values.js";
import { readMeasure } from "./benchmark-text.js";

const writer = pageStore.writer("currentBenchmark");

// Makes a benchmark current; null shows none. The history's writers call it
// beside the history they keep.
/** @param {object | null | undefined} record */
export function showBenchmark(record) {
  writer.set(record ?? null);
}

// Shows again, without adding it to the history, a benchmark kept elsewhere:
// a comparison's winner (its runs stay in the comparison's own record), the
// benchmark of a snapshot read back from page storage, a prepared run. Only
// a benchmark record (one that names its model) is shown: anything else that
// a stored snapshot holds shows none rather than a card with nothing to say.
/** @param {any} record */
export function showKeptBenchmark(record) {
  writer.set(isObject(record) && typeof record.model === "string" ? readMeasure(record) : null);
}

// The benchmark result the page shows and reasons about, null before one.
/** @returns {Record<string, any> | null} */
export function readCurrentBenchmark() {
  return pageStore.slice("currentBenchmark").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchCurrentBenchmark(view) {
  return pageStore.slice("currentBenchmark").subscribe(view);
}
