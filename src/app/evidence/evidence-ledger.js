// @ts-check
// The checked evidence ledger, read apart from the ledger's panel.
import { pageStore } from "../page-store.js";

// The local evidence ledger as the backend last answered it, null before.
/** @returns {Record<string, any> | null} */
export function readEvidenceLedger() {
  return pageStore.slice("evidenceLedger").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchEvidenceLedger(view) {
  return pageStore.slice("evidenceLedger").subscribe(view);
}
