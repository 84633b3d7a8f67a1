// @ts-check
// How far the readiness proof got on this page, owned by the readiness
// feature; the account steps that save or share the machine record their
// step through `adoptReadinessProof`.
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
export function adoptReadinessProof(change) {
  writer.set({ ...writer.get(), ...change });
}
