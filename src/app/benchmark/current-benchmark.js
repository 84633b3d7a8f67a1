// @ts-check
// The current benchmark: the last result measured on this page, or adopted
// from the arena, the recommendation engine, the autopilot, the action lane
// or a restored diagnosis. This feature owns the slice; the others hand their
// result to `adoptCurrentBenchmark`, so the same views redraw whoever
// measured.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("currentBenchmark");

/** @param {object | null | undefined} record */
export function adoptCurrentBenchmark(record) {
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
