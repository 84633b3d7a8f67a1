// @ts-check
// The release strip: the release check through the backend (or, in the
// browser demo, a direct fetch of the public feed), drawn from the pure
// functions of release-text.js. Texts go in as text, never as markup.

import { RELEASE_UPDATE_POLICY as policy } from "../bootstrap.js";
import { backend } from "../shell/backend.js";
import { els } from "../shell/elements.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { formatBytes } from "../shell/numbers.js";
import {
  currentDesktopPlatform as platformOf,
  releaseFallbackStrip,
  releaseProof as proofOf,
  releaseStrip,
  shortHash,
} from "./release-text.js";
import { readAppBuildInfo, readDesktopManifest, readRelease, recordReleaseCheck, watchDesktopManifest, watchRelease } from "./release-slices.js";
import { readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("release/release-view", ["absoluteKelvanorUrl", "demoDesktopManifest"]);
const above = handIns.use;
export const provideReleaseViewNeighbours = handIns.provide;

// How the last release check ended, which the strip tells apart: "" before
// one, "answered" (the answer is the release slice, possibly null) or
// "failed".
let checkOutcome = "";

export { formatBytes, shortHash };

const RELEASE_FEED_MAX_BYTES = 2 * 1024 * 1024;
const RELEASE_FEED_PATH = "/static/downloads/local-tarvelo/release.json";
const CHECKING_TITLE = "Vérification de la release...";
const CHECK_FAILED =
  "Vérification en ligne indisponible. La page téléchargement reste accessible.";

// Maker paths are made absolute by the account's helper; anything else it
// does not answer stays behind the maker site's default origin.
function absolute(url) {
  const made = above.absoluteKelvanorUrl(url);
  if (typeof made === "string") return made;
  return url.startsWith("/") ? `${MAKER_SITE_ORIGIN}${url}` : url;
}

function desktopManifest() {
  return readDesktopManifest() ?? above.demoDesktopManifest();
}

export function currentDesktopPlatform() {
  return platformOf(
    {
      buildInfo: readAppBuildInfo(),
      scan: readScan(),
      browser: {
        userAgent: globalThis.navigator?.userAgent,
        platform: globalThis.navigator?.platform,
        architecture: /** @type {any} */ (globalThis.navigator)?.userAgentData?.architecture,
      },
    },
    policy,
  );
}

export function releaseUpdateStatus(release = readRelease()) {
  return policy.updateStatus(readAppBuildInfo(), release);
}

export function releaseProof() {
  return proofOf(
    {
      buildInfo: readAppBuildInfo(),
      manifest: desktopManifest(),
      release: readRelease(),
      platform: currentDesktopPlatform(),
    },
    policy,
  );
}

export function releaseArtifactForPlatform(release, platform) {
  return policy.artifactForPlatform(release, platform);
}

export function releaseArtifactExtension(file) {
  return policy.artifactExtension(file);
}

export function normalizeDesktopPlatform(value, architecture) {
  return policy.normalizeDesktopPlatform(value, architecture);
}

function drawStrip(strip) {
  if (els.releaseTitle) els.releaseTitle.textContent = strip.title;
  if (els.releaseText) els.releaseText.textContent = strip.text;
  const link = els.releaseDownloadBtn;
  if (!link) return;
  link.setAttribute("href", strip.href);
  link.setAttribute("data-open-url", strip.href);
  link.textContent = strip.label;
  if (strip.download) link.setAttribute("download", strip.download);
  else link.removeAttribute("download");
}

export function renderReleaseFallback(manifest = desktopManifest()) {
  drawStrip(releaseFallbackStrip({ buildInfo: readAppBuildInfo(), manifest, absolute }));
}

export function renderReleaseMetadata(release) {
  drawStrip(
    releaseStrip(
      {
        buildInfo: readAppBuildInfo(),
        manifest: desktopManifest(),
        release,
        platform: currentDesktopPlatform(),
        absolute,
      },
      policy,
    ),
  );
}

// The demo reads the public feed itself. A block it carries was computed by
// no backend here, so it is dropped: the demo never offers a direct download.
async function fetchFeedInDemo(url) {
  const reply = await fetch(url, { cache: "no-store" });
  if (!reply.ok) return null;
  const body = await reply.text();
  if (body.length > RELEASE_FEED_MAX_BYTES) throw new Error("release feed too large");
  const release = JSON.parse(body);
  if (release && typeof release === "object") delete release.release_authorization;
  return release;
}

// One release check: the backend's authorized manifest inside the window,
// the feed read directly in the demo (null when it does not answer 2xx).
export function fetchReleaseForCheck(manifest) {
  if (!backend.isDemo) return backend.call("fetch_release_metadata");
  const feed = String(manifest?.release_feed_url || `${MAKER_SITE_ORIGIN}${RELEASE_FEED_PATH}`);
  return fetchFeedInDemo(feed);
}

export async function loadReleaseMetadata() {
  const manifest = desktopManifest();
  if (!manifest.release_feed_url) {
    renderReleaseFallback(manifest);
    return null;
  }
  if (els.releaseTitle) els.releaseTitle.textContent = CHECKING_TITLE;
  if (els.releaseText) els.releaseText.textContent = String(manifest.release_feed_url);
  let release = null;
  try {
    release = await fetchReleaseForCheck(manifest);
    checkOutcome = "answered";
  } catch {
    checkOutcome = "failed";
  }
  recordReleaseCheck(release);
  return release;
}

// The strip for the manifest kept and the last check's outcome.
function drawReleaseStrip() {
  if (checkOutcome === "answered") {
    renderReleaseMetadata(readRelease());
    return;
  }
  renderReleaseFallback();
  if (checkOutcome === "failed" && els.releaseText) els.releaseText.textContent = CHECK_FAILED;
}

watchRelease(drawReleaseStrip);
watchDesktopManifest(drawReleaseStrip);
