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
function change(change) {
  writer.set({ ...writer.get(), ...change });
}

// Whether a desktop login is connected, as the backend last answered.
/** @param {boolean} connected */
export function recordAccountConnected(connected) {
  change({ connected });
}

// The account answered a sync of this machine: its id (null when the answer
// named none), and no share report yet for it.
/** @param {number | null} machineId */
export function recordMachineSync(machineId) {
  change({ machineId, shareReportUrl: "" });
}

// The account answered a sync of a benchmark for the machine.
/** @param {number | null} machineId @param {string} benchmarkFingerprint */
export function recordBenchmarkSync(machineId, benchmarkFingerprint) {
  change({ machineId, benchmarkFingerprint });
}

// A machine of the account's list is the one the next action is about
// (a feedback, a share report).
/** @param {number} machineId */
export function selectAccountMachine(machineId) {
  change({ machineId });
}

/** @param {string} url */
export function recordShareReport(url) {
  change({ shareReportUrl: url });
}

export function withdrawShareReport() {
  change({ shareReportUrl: "" });
}

// No login: no benchmark counts as synced.
export function forgetSyncedBenchmark() {
  change({ benchmarkFingerprint: "" });
}

// The machine is no longer known to the account (a new scan, a logout, a
// forgotten history): its id, synced benchmark and share report go together.
export function forgetSyncedMachine() {
  change({ machineId: null, benchmarkFingerprint: "", shareReportUrl: "" });
}

/** @param {import("../shell/store.js").View} view */
export function watchAccountLink(view) {
  return pageStore.slice("accountLink").subscribe(view);
}
