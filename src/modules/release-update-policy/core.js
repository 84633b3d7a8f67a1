// Update decision for the release strip: whether a public release manifest is
// authorised, how the running build compares with it, and which installer
// suits this machine. Pure functions over plain records; nothing here reads
// the page, the clock or the network.

const AUTHORIZATION_SCHEMA = "kelvanor.release_authorization.v1";
const AUTHORIZATION_ALGORITHM = "RSASSA-PKCS1-v1_5-SHA256";
const AUTHORIZATION_SOURCE = "kelvanor_https_signed_manifest";
const KEY_ID_PATTERN = /^kelvanor-release-rsa3072-[0-9a-f]{16}$/;
const SHA256_PATTERN = /^[0-9a-f]{64}$/;
const SEMANTIC_VERSION_PATTERN = /^(\d+)\.(\d+)\.(\d+)(?:[-+][\s\S]*)?$/;
const BUILD_ID_PATTERN = /^\d{6,20}$/;
const PLACEHOLDER_BUILDS = new Set(["", "local-dev", "browser-demo", "unknown-build"]);
const ARTIFACT_EXTENSIONS = [".appimage", ".exe", ".msi", ".deb", ".rpm", ".dmg"];
const PLATFORM_PREFERENCES = {
  "windows-x64": [".exe", ".msi"],
  "windows-arm64": [".exe", ".msi"],
  linux: [".appimage", ".deb", ".rpm"],
  macos: [".dmg"],
};

function isObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function text(value) {
  return value === undefined || value === null ? "" : String(value);
}

function ownMember(record, key) {
  return isObject(record) && Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

export function releaseAuthorizationValid(release) {
  const block = ownMember(release, "release_authorization");
  if (!isObject(block)) return false;
  return (
    block.valid === true &&
    block.schema === AUTHORIZATION_SCHEMA &&
    block.algorithm === AUTHORIZATION_ALGORITHM &&
    block.source === AUTHORIZATION_SOURCE &&
    typeof block.key_id === "string" &&
    KEY_ID_PATTERN.test(block.key_id) &&
    typeof block.spki_sha256 === "string" &&
    SHA256_PATTERN.test(block.spki_sha256) &&
    typeof block.manifest_sha256 === "string" &&
    SHA256_PATTERN.test(block.manifest_sha256) &&
    typeof block.signed_at === "string" &&
    block.signed_at.endsWith("Z")
  );
}

function compareBig(left, right) {
  if (left < right) return -1;
  return left > right ? 1 : 0;
}

// Version parts may exceed 2^53, so they are compared as big integers.
export function compareSemanticVersions(left, right) {
  if (typeof left !== "string" || typeof right !== "string") return null;
  const a = SEMANTIC_VERSION_PATTERN.exec(left.trim());
  const b = SEMANTIC_VERSION_PATTERN.exec(right.trim());
  if (!a || !b) return null;
  for (let index = 1; index <= 3; index += 1) {
    const order = compareBig(BigInt(a[index]), BigInt(b[index]));
    if (order !== 0) return order;
  }
  return 0;
}

export function compareNumericBuildIds(left, right) {
  if (typeof left !== "string" || typeof right !== "string") return null;
  if (!BUILD_ID_PATTERN.test(left) || !BUILD_ID_PATTERN.test(right)) return null;
  return compareBig(BigInt(left), BigInt(right));
}

export function updateStatus(buildInfo, release) {
  const installedVersion = text(ownMember(buildInfo, "app_version"));
  const publicVersion = text(ownMember(release, "version"));
  const installedBuild = text(ownMember(buildInfo, "build_id"));
  const publicBuild = text(ownMember(release, "build_id"));
  const channel = text(ownMember(buildInfo, "channel"));
  const status = (key) => ({
    key,
    installed_version: installedVersion,
    public_version: publicVersion,
    update_available: key === "update",
  });

  if (ownMember(release, "ok") !== true || publicVersion === "") return status("unavailable");
  if (!releaseAuthorizationValid(release)) return status("unverified");
  if (channel === "rc") return status("candidate");
  const versionOrder = compareSemanticVersions(installedVersion, publicVersion);
  const buildOrder = compareNumericBuildIds(installedBuild, publicBuild);
  if (installedBuild !== "" && installedBuild === publicBuild && versionOrder === 0) return status("current");
  if (versionOrder === -1 || (versionOrder === 0 && buildOrder === -1)) return status("update");
  if (versionOrder === 1 || (versionOrder === 0 && buildOrder === 1)) return status("candidate_ahead");
  if (PLACEHOLDER_BUILDS.has(installedBuild)) return status("local");
  return status("different");
}

export function normalizeDesktopPlatform(value, architecture) {
  const system = text(value).toLowerCase();
  const arch = text(architecture).toLowerCase();
  if (system.includes("mac") || system.includes("darwin")) return "macos";
  if (system.includes("win")) return arch.includes("arm") || arch.includes("aarch64") ? "windows-arm64" : "windows-x64";
  if (system.includes("linux") || system.includes("ubuntu") || system.includes("debian")) return "linux";
  return "";
}

export function artifactExtension(file) {
  const name = text(ownMember(file, "name")) || text(ownMember(file, "original_name"));
  const lower = name.toLowerCase();
  return ARTIFACT_EXTENSIONS.find((extension) => lower.endsWith(extension)) || "";
}

export function artifactForPlatform(release, platform) {
  if (!platform || platform === "unknown") return null;
  const grouped = ownMember(ownMember(release, "downloads_by_platform"), platform);
  const files = ownMember(release, "files");
  const candidates =
    Array.isArray(grouped) && grouped.length > 0
      ? grouped.slice()
      : Array.isArray(files)
        ? files.filter((file) => ownMember(file, "platform") === platform)
        : [];
  if (candidates.length === 0) return null;
  const preferences = Object.prototype.hasOwnProperty.call(PLATFORM_PREFERENCES, platform) ? PLATFORM_PREFERENCES[platform] : [];
  const rank = (file) => {
    const position = preferences.indexOf(artifactExtension(file));
    return position < 0 ? 99 : position;
  };
  // Array.prototype.sort is stable, so equal ranks keep the published order.
  return candidates.sort((a, b) => rank(a) - rank(b))[0];
}
