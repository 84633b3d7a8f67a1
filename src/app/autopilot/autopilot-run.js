// @ts-check
// The model autopilot's last run (memory only); a new scan drops it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("modelAutopilotRun");

/** @param {object | null} run */
export function setModelAutopilotRun(run) {
  writer.set(run ?? null);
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
