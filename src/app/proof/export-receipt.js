// @ts-check
// The receipt of the last proof export (memory only); the passport and the
// evidence ledger drop it when what it proved changes.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("proofExportReceipt");

// The receipt of an export just written and read back.
/** @param {object} receipt */
export function recordProofExport(receipt) {
  writer.set(receipt);
}

// What the receipt proved has changed: it no longer applies.
export function dropProofExportReceipt() {
  writer.set(null);
}
