// @ts-check
// The page's link to the maker's account for this machine. The account
// feature owns it; a new scan, a forgotten history or a canned state changes
// it through these functions, so the views that draw it redraw.
import { pageStore } from "../page-store.js";

/**
 * @typedef {{ connected: boolean, machineId: number | null, benchmarkFingerprint: string, shareReportUrl: string }} AccountLink
 */

const writer = pageStore.writer("accountLink");

/** @returns {AccountLink} */
export function accountLink() {
  return writer.get();
}

/** @param {Partial<AccountLink>} change */
export function adoptAccountLink(change) {
  writer.set({ ...writer.get(), ...change });
}

// The machine is no longer known to the account (a new scan, a logout, a
// forgotten history): its id, synced benchmark and share report go together.
export function forgetSyncedMachine() {
  adoptAccountLink({ machineId: null, benchmarkFingerprint: "", shareReportUrl: "" });
}


/** @param {import("../shell/store.js").View} view */
export function watchAccountLink(view) {
  return pageStore.slice("accountLink").subscribe(view);
}
