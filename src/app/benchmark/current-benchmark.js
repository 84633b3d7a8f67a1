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
