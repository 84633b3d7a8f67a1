// @ts-check
// The model autopilot's last run (memory only); a new scan drops it.
import { pageStore } from "../page-store.js";
import { AUTOPILOT_PROTOCOL } from "./autopilot-text.js";

const writer = pageStore.writer("modelAutopilotRun");

// The run going on or just ended, as its last step left it.
/** @param {object} run */
export function recordAutopilotRun(run) {
  writer.set(run);
}

// A campaign that measured every profile of its model: the scored results
// and the profile they recommend, as a run that has ended now.
/**
 * @param {{ model: string, runtime: string, budget: object }} campaign
 * @param {{ results: object[], recommended: unknown }} scored
 */
export function recordScoredAutopilotRun({ model, runtime, budget }, { results, recommended }) {
  writer.set({ schema: AUTOPILOT_PROTOCOL, model, runtime, running: false, measured_at: new Date().toISOString(), budget, results, recommended });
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
