// @ts-check
// The private test run this page made last, read apart from its panel.
import { pageStore } from "../page-store.js";

/** @param {import("../shell/store.js").View} view */
export function watchPrivateWorkloadRun(view) {
  return pageStore.slice("privateWorkloadRun").subscribe(view);
}
