// @ts-check
// The start-up chain of the release side: the running build's identity, the
// maker's desktop manifest, the content signals, the catalogue view and the
// release check, one after the other. Inside the window a manifest that is
// refused or fails is shown as unavailable and never replaced by the demo
// manifest; the release strip then falls back to the download page.

import { backend } from "../shell/backend.js";
import { els } from "../shell/elements.js";
import { setText } from "../shell/dom.js";
import { FAILED_BUILD_INFO, MANIFEST_UNAVAILABLE, desktopManifestLine } from "./app-metadata-text.js";
import { loadReleaseMetadata } from "./release-view.js";
import { isObject } from "../shell/values.js";
import { pageStore } from "../page-store.js";
import { readDesktopManifest, recordDesktopManifest, watchDesktopManifest } from "./release-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("release/app-metadata-view", ["demoDesktopManifest"]);
const above = handIns.use;
export const provideAppMetadataViewNeighbours = handIns.provide;

const buildInfoWriter = pageStore.writer("appBuildInfo");
const contentSignalsWriter = pageStore.writer("contentSignals");

export async function loadAppBuildInfo() {
  try {
    const info = await backend.call("get_app_build_info");
    buildInfoWriter.set(isObject(info) ? info : { ...FAILED_BUILD_INFO });
  } catch {
    buildInfoWriter.set({ ...FAILED_BUILD_INFO });
  }
  return buildInfoWriter.get();
}

// The manifest's line, or why there is none. The release strip draws itself
// from the same slice.
function drawDesktopManifestLine() {
  const manifest = readDesktopManifest();
  setText(els.desktopManifestText, manifest ? desktopManifestLine(buildInfoWriter.get(), manifest) : MANIFEST_UNAVAILABLE);
}

// Keeps the manifest; answers it, or null when the window's service refused
// it (the demo stands in only in the browser demo).
export function renderDesktopManifest(payload) {
  let manifest = isObject(payload) && payload.ok === true ? payload : null;
  if (!manifest && backend.isDemo) manifest = above.demoDesktopManifest();
  recordDesktopManifest(manifest);
  return manifest;
}

export async function loadContentSignals() {
  try {
    const reply = await backend.call("fetch_content_signals");
    contentSignalsWriter.set(isObject(reply) && reply.ok === true ? reply : null);
  } catch {
    contentSignalsWriter.set(null);
  }
  return contentSignalsWriter.get();
}

export async function loadDesktopManifest() {
  try {
    const manifest = renderDesktopManifest(await backend.call("fetch_desktop_manifest"));
    if (!manifest) return null;
    // The catalogue view follows the signals.
    await loadContentSignals();
    await loadReleaseMetadata();
    return manifest;
  } catch {
    recordDesktopManifest(null);
    return null;
  }
}

watchDesktopManifest(drawDesktopManifestLine);

export async function initializeAppMetadata() {
  await loadAppBuildInfo();
  return loadDesktopManifest();
}
