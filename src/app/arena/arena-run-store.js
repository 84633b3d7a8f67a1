// @ts-check
// The last arena campaign, kept in page storage and in the arenaRun slice.
// Apart from the panel so that the reports and the usage profile can read it
// without importing the panel; the views that draw it subscribe to the slice.

import { ARENA_RUN_KEY } from "../constants.js";
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("arenaRun");

/** @returns {Record<string, any> | null} */
export function readLastArenaRun() {
  return writer.get();
}

/** @param {Record<string, any> | null} run */
export function writeLastArenaRun(run) {
  if (!run) {
    try {
      globalThis.localStorage?.removeItem(ARENA_RUN_KEY);
    } catch {
      // A refused storage has nothing of ours to remove.
    }
    writer.set(null);
    return;
  }
  // A write that fails ends the campaign as an interruption, and leaves the
  // page with the run it had.
  globalThis.localStorage.setItem(ARENA_RUN_KEY, JSON.stringify(run));
  writer.set(run);
}

/** @param {import("../shell/store.js").View} view */
export function watchArenaRun(view) {
  return pageStore.slice("arenaRun").subscribe(view);
}
