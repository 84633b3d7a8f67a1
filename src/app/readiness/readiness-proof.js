// @ts-check
// How far the readiness proof got on this page, owned by the readiness
// feature; the copy of the report or of a proof card and the account steps
// that save or share the machine record their step here.
import { pageStore } from "../page-store.js";

/**
 * @typedef {{ copied: boolean, savedAccount: boolean, shared: boolean, benchmarkFingerprint: string }} ReadinessProof
 */

const writer = pageStore.writer("readinessProof");

/** @returns {ReadinessProof} */
export function readinessProof() {
  return writer.get();
}

/** @param {Partial<ReadinessProof>} change */
function noteStep(change) {
  writer.set({ ...writer.get(), ...change });
}

// The readiness report or a proof card was copied; it quotes this benchmark
// ("" when it quotes none).
/** @param {string} benchmarkFingerprint */
export function recordProofCopied(benchmarkFingerprint) {
  noteStep({ copied: true, benchmarkFingerprint });
}

// The machine was synced to the account, saved there when the account gave
// it an id; a new sync has no shared report yet.
/** @param {boolean} saved */
export function recordMachineSynced(saved) {
  noteStep({ savedAccount: saved, shared: false });
}

// A later step learned whether the account holds the machine.
/** @param {boolean} saved */
export function recordMachineSaved(saved) {
  noteStep({ savedAccount: saved });
}

// The machine's report was shared, quoting this benchmark.
/** @param {string} benchmarkFingerprint */
export function recordReportShared(benchmarkFingerprint) {
  noteStep({ shared: true, benchmarkFingerprint });
}

export function recordShareWithdrawn() {
  noteStep({ shared: false });
}

// The account no longer holds this machine for the page: signed out, the
// machine forgotten, or another diagnosis restored.
export function forgetAccountSteps() {
  noteStep({ savedAccount: false, shared: false });
}

/** @param {import("../shell/store.js").View} view */
export function watchReadinessProof(view) {
  return writer.subscribe(view);
}

// Nothing of the proof was done yet.
export function resetReadinessProof() {
  writer.set({ copied: false, savedAccount: false, shared: false, benchmarkFingerprint: "" });
}
