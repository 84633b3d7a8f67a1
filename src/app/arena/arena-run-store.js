// @ts-check
// The last arena campaign in page storage. Apart from the panel so that the
// reports and the usage profile can read it without importing the panel,
// which redraws them.

import { ARENA_RUN_KEY } from "../constants.js";
import { readStoredText } from "../shell/page-storage.js";

export function readLastArenaRun() {
  const stored = readStoredText(ARENA_RUN_KEY);
  if (!stored) return null;
  try {
    const run = JSON.parse(stored);
    return run !== null && typeof run === "object" && !Array.isArray(run) ? run : null;
  } catch {
    return null;
  }
}

export function writeLastArenaRun(run) {
  if (!run) {
    try {
      globalThis.localStorage?.removeItem(ARENA_RUN_KEY);
    } catch {
      // A refused storage has nothing of ours to remove.
    }
    return;
  }
  // A write that fails ends the campaign as an interruption.
  globalThis.localStorage.setItem(ARENA_RUN_KEY, JSON.stringify(run));
}
