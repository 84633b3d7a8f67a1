// @ts-check
// The running build's desktop manifest and the last update check's answer,
// which the feedback form, the self-test, the proofs and the machine
// context quote.
import { pageStore } from "../page-store.js";

const manifestWriter = pageStore.writer("desktopManifest");
const releaseWriter = pageStore.writer("release");

// The manifest the maker's service answered for this build, null when it
// refused or failed.
/** @param {object | null} manifest */
export function recordDesktopManifest(manifest) {
  manifestWriter.set(manifest ?? null);
}

// What the last update check answered, null when it failed.
/** @param {object | null} release */
export function recordReleaseCheck(release) {
  releaseWriter.set(release ?? null);
}

// What the app's self-test fetched: the manifest, given when the service
// answered it for this build, and the update check's answer, given as null
// when the check failed. Each replaces what the page knew, so the strip,
// the proofs and the feedback form quote what the self-test just saw; the
// self-test hands each over as soon as it has it, because its release check
// reads the manifest it kept.
/** @param {{ manifest?: object | null, release?: object | null }} answer */
export function recordSelfTestAnswer(answer) {
  if ("manifest" in answer) manifestWriter.set(answer.manifest ?? null);
  if ("release" in answer) releaseWriter.set(answer.release ?? null);
}

// The running build's desktop manifest, null before it is read.
/** @returns {Record<string, any> | null} */
export function readDesktopManifest() {
  return pageStore.slice("desktopManifest").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchDesktopManifest(view) {
  return pageStore.slice("desktopManifest").subscribe(view);
}

// The last update check's answer, null before one.
/** @returns {Record<string, any> | null} */
export function readRelease() {
  return pageStore.slice("release").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchRelease(view) {
  return pageStore.slice("release").subscribe(view);
}

// The running build's identity as the backend answered it (or the failure record), null before.
/** @returns {Record<string, any> | null} */
export function readAppBuildInfo() {
  return pageStore.slice("appBuildInfo").get();
}

// The maker's content signals, null while none were accepted.
/** @returns {Record<string, any> | null} */
export function readContentSignals() {
  return pageStore.slice("contentSignals").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchContentSignals(view) {
  return pageStore.slice("contentSignals").subscribe(view);
}
