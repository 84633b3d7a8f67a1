// @ts-check
// The accepted capability routing proposal, read apart from the router's
// panel so that the experiment, the candidate and the reports need not import it.
import { pageStore } from "../page-store.js";

// The last accepted capability routing proposal, null until one is accepted.
/** @returns {Record<string, any> | null} */
export function readCapabilityRouter() {
  return pageStore.slice("capabilityRouter").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchCapabilityRouter(view) {
  return pageStore.slice("capabilityRouter").subscribe(view);
}
