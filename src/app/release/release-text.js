// @ts-check
// The release strip and the release proof record as pure functions of the
// build identity, the desktop manifest and the authorized release. The
// update policy (installer choice, status) comes in as `policy`, so these
// functions run under node with the module's own code.
import { isObject, textOf } from "../shell/values.js";

import { formatBytes } from "../shell/numbers.js";

const PLACEHOLDER_BUILDS = new Set(["", "local-dev", "browser-demo", "unknown-build"]);
const DIRECT_DOWNLOAD_PLATFORMS = new Set(["windows-x64", "windows-arm64", "macos"]);
const DOWNLOAD_PAGE_PATH = "/telecharger-scanner-ia-local";
const PLATFORM_LABELS = {
  "windows-x64": "Windows x64",
  "windows-arm64": "Windows ARM64",
  linux: "Linux",
  macos: "macOS",
  unknown: "système inconnu",
};


function member(record, key) {
  return isObject(record) && Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}


// The first non-empty text among the values, else `fallback`.
function first(values, fallback = "") {
  for (const value of values) {
    const t = textOf(value);
    if (t) return t;
  }
  return fallback;
}

export function shortHash(hash) {
  const t = textOf(hash);
  if (!t) return "";
  return `${t.slice(0, 12)}...${t.slice(-8)}`;
}

export function platformLabel(platform) {
  return PLATFORM_LABELS[platform] ?? PLATFORM_LABELS.unknown;
}

// The platform key of this PC: the build's target, else the scanned system,
// else what the browser says, else "unknown".
/**
 * @param {{ buildInfo?: unknown, scan?: unknown, browser?: { userAgent?: unknown, platform?: unknown, architecture?: unknown } | null }} sources
 * @param {any} policy
 */
export function currentDesktopPlatform({ buildInfo, scan, browser } = {}, policy) {
  const fromBuild = policy.normalizeDesktopPlatform(textOf(member(buildInfo, "target_os")), textOf(member(buildInfo, "target_arch")));
  if (fromBuild) return fromBuild;
  const system = [textOf(member(scan, "os_name")), textOf(member(scan, "os_version"))].join(" ");
  const fromScan = policy.normalizeDesktopPlatform(system, "");
  if (fromScan) return fromScan;
  const fromBrowser = policy.normalizeDesktopPlatform(
    `${textOf(browser?.userAgent)} ${textOf(browser?.platform)}`,
    textOf(browser?.architecture),
  );
  return fromBrowser || "unknown";
}

function runningVersion(buildInfo, manifest) {
  return first([member(buildInfo, "app_version"), member(manifest, "current_version")], "0.1.0");
}

function downloadPage(manifest, absolute) {
  return absolute(first([member(manifest, "download_url")], DOWNLOAD_PAGE_PATH));
}

// What the strip shows when no release could be checked.
export function releaseFallbackStrip({ buildInfo, manifest, absolute }) {
  const href = downloadPage(manifest, absolute);
  return {
    title: `Version ${runningVersion(buildInfo, manifest)} · vérification indisponible`,
    text: member(manifest, "release_feed_url")
      ? "Le manifeste public n'a pas répondu. L'application locale reste utilisable."
      : "La page officielle reste disponible, mais aucun manifeste de version n'est configuré.",
    href,
    label: "Voir les téléchargements",
    download: "",
  };
}

const TITLES = {
  current: (v) => `Application à jour · ${v.public}`,
  update: (v) => `Mise à jour disponible · ${v.public}`,
  candidate: (v) => `Candidat de test · ${v.installed}`,
  candidate_ahead: (v) => `Version candidate · ${v.installed}`,
  local: (v) => `Build local · ${v.installed}`,
  different: (v) => `Version à vérifier · ${v.installed}`,
  unverified: (v) => `Publication non autorisée · ${v.public}`,
  unavailable: (v) => `Version ${v.installed} · vérification indisponible`,
};

const STATE_LABELS = {
  current: () => "Cette installation correspond au build public",
  update: (v) => `Version installée ${v.installed}`,
  candidate: () => "Candidat privé, non publié",
  candidate_ahead: (v) => `Version publique actuelle ${v.public}`,
  local: (v) => `Build local face à la version publique ${v.public}`,
  different: (v) => `Build différent de la version publique ${v.public}`,
  unverified: () => "Le manifeste n'a pas d'autorisation cryptographique Kelvanor valide",
};

// The strip for a release answer (or null): title, text, link and its
// download attribute.
export function releaseStrip({ buildInfo, manifest, release, platform, absolute }, policy) {
  if (member(release, "ok") !== true) {
    const strip = releaseFallbackStrip({ buildInfo, manifest, absolute });
    if (member(manifest, "release_feed_url")) {
      strip.text =
        "Aucune version publique vérifiable n'a été détectée. La page téléchargement reste la source officielle.";
    }
    return strip;
  }
  const status = policy.updateStatus(buildInfo, release);
  const valid = policy.releaseAuthorizationValid(release);
  const artifact = policy.artifactForPlatform(release, platform);
  const versions = {
    installed: first([status.installed_version, member(buildInfo, "app_version")], "?"),
    public: first([status.public_version, member(release, "version")], "?"),
  };
  const key = Object.prototype.hasOwnProperty.call(TITLES, status.key) ? status.key : "different";
  const block = member(release, "release_authorization");
  const runningBuild = textOf(member(buildInfo, "build_id"));
  const parts = [
    (STATE_LABELS[status.key] ?? (() => "État de version non déterminé"))(versions),
    valid ? "Autorisation Kelvanor valide" : "mise à jour directe bloquée",
    valid ? `clé ${textOf(member(block, "key_id"))}` : "",
    valid ? `manifeste ${shortHash(member(block, "manifest_sha256"))}` : "",
    PLACEHOLDER_BUILDS.has(runningBuild) ? "" : `build lancé ${runningBuild}`,
    member(release, "build_id") ? `build public ${textOf(member(release, "build_id"))}` : "",
    artifact
      ? `${platformLabel(platform)} ${policy.artifactExtension(artifact).replace(/^\./, "").toUpperCase()}`
      : `aucun paquet ${platformLabel(platform)}`,
    artifact ? formatBytes(member(artifact, "size_bytes")) : "",
    artifact && member(artifact, "sha256") ? `SHA ${shortHash(member(artifact, "sha256"))}` : "",
  ];
  const direct =
    status.update_available && valid && artifact && textOf(member(artifact, "url")) && DIRECT_DOWNLOAD_PLATFORMS.has(platform);
  return {
    title: TITLES[key](versions),
    text: parts.filter(Boolean).join(" · "),
    href: direct ? absolute(textOf(member(artifact, "url"))) : downloadPage(manifest, absolute),
    label: direct
      ? "Télécharger la mise à jour"
      : status.update_available && platform === "linux"
        ? "Choisir le paquet Linux"
        : "Voir les téléchargements",
    download: direct ? textOf(member(artifact, "name")) : "",
  };
}

// Everything the page knows about the running build and the public release.
export function releaseProof({ buildInfo, manifest, release, platform }, policy) {
  const status = policy.updateStatus(buildInfo, release);
  const valid = policy.releaseAuthorizationValid(release);
  const block = valid ? member(release, "release_authorization") : undefined;
  const artifact = policy.artifactForPlatform(release, platform);
  const freshness = member(release, "freshness");
  const buildId = first([member(buildInfo, "build_id")], "unknown-build");
  const publicBuild = textOf(member(release, "build_id"));
  return {
    app_version: first(
      [member(buildInfo, "app_version"), member(manifest, "current_version"), member(release, "version")],
      "0.1.1",
    ),
    channel: first([member(buildInfo, "channel"), member(manifest, "channel"), member(release, "channel")], "beta"),
    release_label: first([member(release, "label"), member(release, "version")]),
    build_id: buildId,
    source_commit: textOf(member(buildInfo, "source_commit")),
    public_build_id: publicBuild,
    build_matches_public: Boolean(textOf(member(buildInfo, "build_id")) && publicBuild && buildId === publicBuild),
    release_authorization_valid: valid,
    release_authorization_key_id: textOf(member(block, "key_id")),
    release_authorization_algorithm: textOf(member(block, "algorithm")),
    release_manifest_sha256: textOf(member(block, "manifest_sha256")),
    release_signed_at: textOf(member(block, "signed_at")),
    update_status: status.key,
    update_available: status.update_available,
    target_os: textOf(member(buildInfo, "target_os")),
    target_arch: textOf(member(buildInfo, "target_arch")),
    target_platform: platform,
    published_at: textOf(member(release, "published_at")),
    file_name: textOf(member(artifact, "name")),
    original_name: textOf(member(artifact, "original_name")),
    platform: textOf(member(artifact, "platform")),
    size: formatBytes(member(artifact, "size_bytes")),
    sha256: textOf(member(artifact, "sha256")),
    url: textOf(member(artifact, "url")),
    freshness_ok: isObject(freshness) && freshness.stale === false && freshness.allow_stale !== true,
    freshness_source: textOf(member(freshness, "newest_source")),
    freshness_artifact: textOf(member(freshness, "oldest_artifact")),
  };
}
