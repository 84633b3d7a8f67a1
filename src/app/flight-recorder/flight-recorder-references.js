// @ts-check
// The flight recorder's references, read apart from its panel.
import { pageStore } from "../page-store.js";

/** @param {import("../shell/store.js").View} view */
export function watchFlightRecorderReferences(view) {
  return pageStore.slice("flightRecorderReferences").subscribe(view);
}
