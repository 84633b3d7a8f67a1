// @ts-check
// The machine context, handed once the page is composed the readings of the
// floors above it; it binds no control of its own.
import { provideContextNeighbours, provideContextReadings } from "./current-context.js";

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountMachineContext(handed) {
  provideContextNeighbours(handed.neighbours);
  provideContextReadings(handed.readings);
}
