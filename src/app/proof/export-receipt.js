// @ts-check
// The receipt of the last proof export (memory only); the passport and the
// evidence ledger drop it when what it proved changes.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("proofExportReceipt");

/** @param {object | null} receipt */
export function setProofExportReceipt(receipt) {
  writer.set(receipt ?? null);
}
