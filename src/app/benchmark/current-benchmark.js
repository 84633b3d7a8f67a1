// @ts-check
// The current benchmark: the last result measured on this page, or shown
// from a comparison, a restored diagnosis or a prepared state. This feature
// owns the slice and its card subscribes to it, so whoever measured, the
// same views redraw.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("currentBenchmark");

// Shows a benchmark as current without adding it to the history: a
// comparison's winner (its runs stay in the comparison's own record), a
// restored diagnosis, a prepared state; null shows none.
/** @param {object | null | undefined} record */
export function showBenchmark(record) {
  writer.set(record ?? null);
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
