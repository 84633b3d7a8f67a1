// @ts-check
// The build identity and desktop manifest as the page shows them: the
// fallback identities and the manifest line. Pure, so node tests drive them.
import { isObject, textOf } from "../shell/values.js";

export const MANIFEST_UNAVAILABLE = "Manifeste desktop indisponible - mode local utilisable.";

const EMPTY_TARGET = { source_commit: "", target_os: "", target_arch: "" };

// The browser demo's identity, and the one used when the window could not
// answer its own build information.
export const DEMO_BUILD_INFO = Object.freeze({ app_version: "0.1.1", channel: "demo", build_id: "browser-demo", ...EMPTY_TARGET });
export const FAILED_BUILD_INFO = Object.freeze({ app_version: "0.1.1", channel: "beta", build_id: "unknown-build", ...EMPTY_TARGET });



const FEATURE_WORDS = [
  ["sync_machine", "sync"],
  ["share_report", "rapport"],
  ["sarvolen_export", "Sarvolen"],
  ["obsidian_vault_export", "Obsidian"],
];

// "Application 0.1.2 - candidat de test - catalogue ... - signaux ... - sync + rapport".
export function desktopManifestLine(buildInfo, manifest) {
  const info = isObject(buildInfo) ? buildInfo : {};
  const doc = isObject(manifest) ? manifest : {};
  const features = isObject(doc.features) ? doc.features : {};
  const enabled = FEATURE_WORDS.filter(([key]) => features[key] === true).map(([, word]) => word);
  return [
    `Application ${textOf(info.app_version) || textOf(doc.current_version) || "0.1.0"}`,
    textOf(info.channel) === "rc" ? "candidat de test" : "",
    doc.catalog_version ? `catalogue ${textOf(doc.catalog_version)}` : "",
    doc.content_signals_version ? `signaux ${textOf(doc.content_signals_version)}` : "",
    enabled.join(" + "),
  ]
    .filter(Boolean)
    .join(" - ");
}
