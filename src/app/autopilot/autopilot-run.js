// @ts-check
// The model autopilot's last run (memory only); a new scan drops it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("modelAutopilotRun");

// The run going on or just ended, as its last step left it.
/** @param {object} run */
export function recordAutopilotRun(run) {
  writer.set(run);
}

// What the run measured no longer belongs to the machine shown.
export function dropAutopilotRun() {
  writer.set(null);
}

// The model autopilot's last run, null before one.
/** @returns {Record<string, any> | null} */
export function readModelAutopilotRun() {
  return pageStore.slice("modelAutopilotRun").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchModelAutopilotRun(view) {
  return pageStore.slice("modelAutopilotRun").subscribe(view);
}
