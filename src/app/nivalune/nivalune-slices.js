// @ts-check
// The Nivalune result as last accepted, read apart from its panel.
import { pageStore } from "../page-store.js";

/** @param {import("../shell/store.js").View} view */
export function watchNivaluneResult(view) {
  return pageStore.slice("nivaluneResult").subscribe(view);
}
