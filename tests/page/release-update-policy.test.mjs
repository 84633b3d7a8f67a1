import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  artifactExtension,
  artifactForPlatform,
  compareNumericBuildIds,
  compareSemanticVersions,
  normalizeDesktopPlatform,
  releaseAuthorizationValid,
  updateStatus,
} from "../../src/modules/release-update-policy/core.js";

const authorization = {
  valid: true,
  schema: "kelvanor.release_authorization.v1",
  algorithm: "RSASSA-PKCS1-v1_5-SHA256",
  source: "kelvanor_https_signed_manifest",
  key_id: "kelvanor-release-rsa3072-0123456789abcdef",
  spki_sha256: "a".repeat(64),
  manifest_sha256: "b".repeat(64),
  signed_at: "2026-08-13T13:19:40Z",
};
const release = (fields = {}) => ({ ok: true, version: "0.1.2", build_id: "20260813131940", release_authorization: { ...authorization }, ...fields });
const build = (fields = {}) => ({ app_version: "0.1.2", build_id: "20260813131940", channel: "beta", ...fields });

describe("release authorization", () => {
  test("a complete block is valid", () => assert.equal(releaseAuthorizationValid(release()), true));
  const broken = [
    ["valid as text", { valid: "true" }],
    ["other schema", { schema: "kelvanor.release_authorization.v2" }],
    ["other algorithm", { algorithm: "RSASSA-PSS-SHA256" }],
    ["other source", { source: "local" }],
    ["key id too short", { key_id: "kelvanor-release-rsa3072-0123456789abcde" }],
    ["key id upper case", { key_id: "kelvanor-release-rsa3072-0123456789ABCDEF" }],
    ["spki digest upper case", { spki_sha256: "A".repeat(64) }],
    ["manifest digest short", { manifest_sha256: "b".repeat(63) }],
    ["signed_at without Z", { signed_at: "2026-08-13T13:19:40+00:00" }],
  ];
  for (const [name, change] of broken) {
    test(`refused: ${name}`, () => {
      assert.equal(releaseAuthorizationValid(release({ release_authorization: { ...authorization, ...change } })), false);
    });
  }
  test("missing or malformed release", () => {
    for (const value of [null, undefined, "x", [], { ok: true }, { release_authorization: null }]) {
      assert.equal(releaseAuthorizationValid(value), false);
    }
  });
});

describe("version and build comparison", () => {
  const versions = [
    ["0.1.2", "0.1.3", -1],
    ["0.1.10", "0.1.9", 1],
    ["0.1.2-rc.1", "0.1.2", 0],
    ["0.1.2+build.7", " 0.1.2 ", 0],
    ["99999999999999999999.0.0", "99999999999999999998.0.0", 1],
    ["0.1", "0.1.0", null],
    ["v0.1.2", "0.1.2", null],
    ["0.1.2.3", "0.1.2", null],
    ["", "0.1.2", null],
    [undefined, "0.1.2", null],
  ];
  for (const [left, right, expected] of versions) {
    test(`${left} vs ${right}`, () => assert.equal(compareSemanticVersions(left, right), expected));
  }
  const builds = [
    ["20260813131940", "20260813131941", -1],
    ["99999999999999999999", "99999999999999999998", 1],
    ["123456", "123456", 0],
    ["12345", "12345", null],
    ["123456789012345678901", "1", null],
    ["20260813a", "20260813", null],
  ];
  for (const [left, right, expected] of builds) {
    test(`build ${left} vs ${right}`, () => assert.equal(compareNumericBuildIds(left, right), expected));
  }
});

describe("update status", () => {
  const cases = [
    ["same version and build", build(), release(), "current"],
    ["newer public version", build(), release({ version: "0.1.3" }), "update"],
    ["same version, higher public build", build(), release({ build_id: "20260813131999" }), "update"],
    ["older public version", build(), release({ version: "0.1.1" }), "candidate_ahead"],
    ["same version, lower public build", build(), release({ build_id: "20260813131900" }), "candidate_ahead"],
    ["rc channel whatever the versions", build({ channel: "rc", app_version: "0.0.1" }), release({ version: "0.1.3" }), "candidate"],
    ["local-dev against uncomparable version", build({ build_id: "local-dev" }), release({ version: "0.1" }), "local"],
    ["numeric build against uncomparable version", build(), release({ version: "0.1" }), "different"],
    ["five-digit builds, equal versions", build({ build_id: "12345" }), release({ build_id: "12346" }), "different"],
    ["placeholder build, equal versions", build({ build_id: "browser-demo" }), release(), "local"],
    ["release not ok", build(), release({ ok: false }), "unavailable"],
    ["release without version", build(), release({ version: "" }), "unavailable"],
    ["no release", build(), null, "unavailable"],
    [
      "signed_at without Z",
      build(),
      release({ version: "0.1.3", release_authorization: { ...authorization, signed_at: "2026-08-13" } }),
      "unverified",
    ],
  ];
  for (const [name, info, manifest, key] of cases) {
    test(name, () => {
      const status = updateStatus(info, manifest);
      assert.equal(status.key, key);
      assert.equal(status.update_available, key === "update");
    });
  }
  test("missing build info reads as empty text, not as an update", () => {
    assert.deepEqual(updateStatus(null, release({ version: "0.1.3" })), {
      key: "local",
      installed_version: "",
      public_version: "0.1.3",
      update_available: false,
    });
  });
});

describe("platform and installer choice", () => {
  const platforms = [
    ["Windows 11 Pro", "x86_64", "windows-x64"],
    ["windows", "ARM64", "windows-arm64"],
    ["Win32", "aarch64", "windows-arm64"],
    ["Darwin", "arm64", "macos"],
    ["macOS 14", "", "macos"],
    ["Ubuntu 24.04", "x86_64", "linux"],
    ["Debian GNU/Linux 12", null, "linux"],
    ["FreeBSD", "amd64", ""],
    [undefined, undefined, ""],
  ];
  for (const [value, arch, expected] of platforms) {
    test(`${value} / ${arch}`, () => assert.equal(normalizeDesktopPlatform(value, arch), expected));
  }

  test("extension from name, else original name, first listed suffix wins", () => {
    assert.equal(artifactExtension({ name: "Kelvanor.AppImage" }), ".appimage");
    assert.equal(artifactExtension({ name: "", original_name: "setup.MSI" }), ".msi");
    assert.equal(artifactExtension({ name: "notes.txt" }), "");
    assert.equal(artifactExtension(null), "");
  });

  const files = [
    { name: "k.msi", platform: "windows-x64", url: "/a.msi" },
    { name: "k.exe", platform: "windows-x64", url: "/a.exe" },
    { name: "k.deb", platform: "linux" },
    { name: "k.AppImage", platform: "linux" },
    { name: "k.rpm", platform: "linux" },
  ];
  test("windows prefers .exe, linux prefers .appimage", () => {
    assert.equal(artifactForPlatform({ files }, "windows-x64").name, "k.exe");
    assert.equal(artifactForPlatform({ files }, "linux").name, "k.AppImage");
  });
  test("grouped downloads win unless their list is empty", () => {
    const grouped = { linux: [{ name: "grouped.deb", platform: "linux" }] };
    assert.equal(artifactForPlatform({ files, downloads_by_platform: grouped }, "linux").name, "grouped.deb");
    assert.equal(artifactForPlatform({ files, downloads_by_platform: { linux: [] } }, "linux").name, "k.AppImage");
  });
  test("unknown extensions keep their published order", () => {
    const release = { files: [{ name: "a.zip", platform: "macos" }, { name: "b.tar", platform: "macos" }] };
    assert.equal(artifactForPlatform(release, "macos").name, "a.zip");
  });
  test("no platform, unknown platform or no candidate gives null", () => {
    assert.equal(artifactForPlatform({ files }, ""), null);
    assert.equal(artifactForPlatform({ files }, "unknown"), null);
    assert.equal(artifactForPlatform({ files }, "macos"), null);
    assert.equal(artifactForPlatform(null, "linux"), null);
  });
  test("the caller's release is not reordered", () => {
    const grouped = [{ name: "k.msi" }, { name: "k.exe" }];
    artifactForPlatform({ downloads_by_platform: { "windows-x64": grouped } }, "windows-x64");
    assert.deepEqual(grouped.map((f) => f.name), ["k.msi", "k.exe"]);
  });
  test("inherited names are not platforms", () => {
    assert.equal(artifactForPlatform({ downloads_by_platform: {} }, "constructor"), null);
  });
});
