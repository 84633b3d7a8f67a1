// @ts-check
// The model autopilot's last run (memory only); a new scan drops it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("modelAutopilotRun");

/** @param {object | null} run */
export function setModelAutopilotRun(run) {
  writer.set(run ?? null);
}
