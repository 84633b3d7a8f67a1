// @ts-check
// The running build's desktop manifest and the last update check's answer,
// which the feedback form, the self-test, the proofs and the machine
// context quote.
import { pageStore } from "../page-store.js";

const manifestWriter = pageStore.writer("desktopManifest");
const releaseWriter = pageStore.writer("release");

/** @param {object | null} manifest */
export function setDesktopManifest(manifest) {
  manifestWriter.set(manifest ?? null);
}

/** @param {object | null} release */
export function setRelease(release) {
  releaseWriter.set(release ?? null);
}
