import assert from "node:assert/strict";
import { describe, test } from "node:test";
import * as policy from "../../src/modules/release-update-policy/core.js";
import {
  currentDesktopPlatform,
  releaseFallbackStrip,
  releaseProof,
  releaseStrip,
  shortHash,
} from "../../src/app/release/release-text.js";

const HASH = "a".repeat(64);
const absolute = (url) => (url.startsWith("/") ? `https://kelvanor.example${url}` : url);
const manifest = { ok: true, current_version: "0.1.0", release_feed_url: "https://kelvanor.example/r.json" };

function authorized(fields = {}) {
  return {
    ok: true,
    version: "0.1.2",
    build_id: "20260813131940",
    files: [
      { name: "kelvanor.deb", platform: "linux", size_bytes: 3 * 1048576, sha256: HASH, url: "/d/kelvanor.deb" },
      { name: "kelvanor.AppImage", platform: "linux", size_bytes: 2048, sha256: HASH, url: "/d/k.AppImage" },
      { name: "kelvanor.exe", platform: "windows-x64", size_bytes: 10, url: "/d/kelvanor.exe" },
    ],
    release_authorization: {
      schema: "kelvanor.release_authorization.v1",
      valid: true,
      key_id: "kelvanor-release-rsa3072-0123456789abcdef",
      algorithm: "RSASSA-PKCS1-v1_5-SHA256",
      spki_sha256: HASH,
      manifest_sha256: "b".repeat(64),
      signed_at: "2026-07-28T10:00:00Z",
      source: "kelvanor_https_signed_manifest",
    },
    ...fields,
  };
}

const build = (fields = {}) => ({ app_version: "0.1.2", channel: "beta", build_id: "20260813131940", ...fields });

describe("release strip", () => {
  const cases = [
    ["current", build(), authorized(), "linux", "Application à jour · 0.1.2", "Cette installation correspond au build public"],
    ["update", build(), authorized({ version: "0.1.3" }), "linux", "Mise à jour disponible · 0.1.3", "Version installée 0.1.2"],
    ["candidate", build({ channel: "rc" }), authorized(), "linux", "Candidat de test · 0.1.2", "Candidat privé, non publié"],
    ["candidate_ahead", build(), authorized({ version: "0.1.1" }), "linux", "Version candidate · 0.1.2", "Version publique actuelle 0.1.1"],
    ["local", build({ build_id: "local-dev" }), authorized({ version: "0.1" }), "linux", "Build local · 0.1.2", "Build local face à la version publique 0.1"],
    ["different", build({ build_id: "20260101000000" }), authorized({ version: "0.1" }), "linux", "Version à vérifier · 0.1.2", "Build différent de la version publique 0.1"],
    [
      "unverified",
      build(),
      authorized({ release_authorization: { ...authorized().release_authorization, signed_at: "2026-07-28T10:00:00" } }),
      "linux",
      "Publication non autorisée · 0.1.2",
      "Le manifeste n'a pas d'autorisation cryptographique Kelvanor valide",
    ],
    ["unavailable", build(), authorized({ version: "" }), "linux", "Version 0.1.2 · vérification indisponible", "État de version non déterminé"],
  ];
  for (const [key, buildInfo, release, platform, title, label] of cases) {
    test(key, () => {
      const strip = releaseStrip({ buildInfo, manifest, release, platform, absolute }, policy);
      assert.equal(strip.title, title);
      assert.ok(strip.text.startsWith(label), strip.text);
      assert.equal(strip.text.includes("Autorisation Kelvanor valide"), key !== "unverified");
    });
  }

  test("text of an authorized current release on Linux", () => {
    const strip = releaseStrip({ buildInfo: build(), manifest, release: authorized(), platform: "linux", absolute }, policy);
    assert.equal(
      strip.text,
      [
        "Cette installation correspond au build public",
        "Autorisation Kelvanor valide",
        "clé kelvanor-release-rsa3072-0123456789abcdef",
        `manifeste bbbbbbbbbbbb...bbbbbbbb`,
        "build lancé 20260813131940",
        "build public 20260813131940",
        "Linux APPIMAGE",
        "2,0 Ko",
        "SHA aaaaaaaaaaaa...aaaaaaaa",
      ].join(" · "),
    );
    assert.deepEqual([strip.label, strip.download], ["Voir les téléchargements", ""]);
  });

  test("a direct download only for an authorized update off Linux", () => {
    const update = authorized({ version: "0.1.3" });
    const windows = releaseStrip({ buildInfo: build(), manifest, release: update, platform: "windows-x64", absolute }, policy);
    assert.deepEqual(
      [windows.label, windows.href, windows.download],
      ["Télécharger la mise à jour", "https://kelvanor.example/d/kelvanor.exe", "kelvanor.exe"],
    );
    const linux = releaseStrip({ buildInfo: build(), manifest, release: update, platform: "linux", absolute }, policy);
    assert.deepEqual(
      [linux.label, linux.href, linux.download],
      ["Choisir le paquet Linux", "https://kelvanor.example/telecharger-scanner-ia-local", ""],
    );
    const noPackage = releaseStrip({ buildInfo: build(), manifest, release: update, platform: "macos", absolute }, policy);
    assert.ok(noPackage.text.endsWith("aucun paquet macOS"));
    assert.equal(noPackage.download, "");
  });

  test("fallbacks", () => {
    const none = releaseStrip({ buildInfo: build(), manifest, release: null, platform: "linux", absolute }, policy);
    assert.equal(none.title, "Version 0.1.2 · vérification indisponible");
    assert.equal(
      none.text,
      "Aucune version publique vérifiable n'a été détectée. La page téléchargement reste la source officielle.",
    );
    const unconfigured = releaseFallbackStrip({ buildInfo: null, manifest: { ok: true, download_url: "https://x.example/dl" }, absolute });
    assert.deepEqual(unconfigured, {
      title: "Version 0.1.0 · vérification indisponible",
      text: "La page officielle reste disponible, mais aucun manifeste de version n'est configuré.",
      href: "https://x.example/dl",
      label: "Voir les téléchargements",
      download: "",
    });
    assert.equal(
      releaseFallbackStrip({ buildInfo: null, manifest, absolute }).text,
      "Le manifeste public n'a pas répondu. L'application locale reste utilisable.",
    );
  });
});

describe("release proof", () => {
  test("an authorized release", () => {
    const proof = releaseProof(
      { buildInfo: build({ target_os: "linux", target_arch: "x86_64" }), manifest, release: authorized({ freshness: { stale: false, newest_source: "s", oldest_artifact: "o" } }), platform: "linux" },
      policy,
    );
    assert.equal(proof.build_matches_public, true);
    assert.equal(proof.release_authorization_valid, true);
    assert.equal(proof.release_signed_at, "2026-07-28T10:00:00Z");
    assert.equal(proof.update_status, "current");
    assert.equal(proof.file_name, "kelvanor.AppImage");
    assert.equal(proof.size, "2,0 Ko");
    assert.equal(proof.freshness_ok, true);
    assert.deepEqual(Object.keys(proof).slice(0, 4), ["app_version", "channel", "release_label", "build_id"]);
  });

  test("nothing known", () => {
    const proof = releaseProof({ buildInfo: null, manifest: null, release: null, platform: "unknown" }, policy);
    assert.equal(proof.app_version, "0.1.1");
    assert.equal(proof.channel, "beta");
    assert.equal(proof.build_id, "unknown-build");
    assert.equal(proof.build_matches_public, false);
    assert.equal(proof.release_authorization_key_id, "");
    assert.equal(proof.update_status, "unavailable");
    assert.equal(proof.freshness_ok, false);
  });

  test("an unverified block names nothing", () => {
    const release = authorized({ release_authorization: { ...authorized().release_authorization, valid: "true" } });
    const proof = releaseProof({ buildInfo: build(), manifest, release, platform: "linux" }, policy);
    assert.equal(proof.release_authorization_valid, false);
    assert.equal(proof.release_manifest_sha256, "");
    assert.equal(proof.update_status, "unverified");
  });
});

describe("display helpers", () => {
  test("shortHash", () => {
    assert.equal(shortHash(""), "");
    assert.equal(shortHash("0123456789abcdefXYZ12345678"), "0123456789ab...12345678");
  });

  test("currentDesktopPlatform", () => {
    assert.equal(currentDesktopPlatform({ buildInfo: { target_os: "linux", target_arch: "x86_64" } }, policy), "linux");
    assert.equal(currentDesktopPlatform({ scan: { os_name: "Debian GNU/Linux", os_version: "13" } }, policy), "linux");
    assert.equal(
      currentDesktopPlatform({ browser: { userAgent: "Mozilla (Windows NT 10.0)", platform: "Win32", architecture: "arm" } }, policy),
      "windows-arm64",
    );
    assert.equal(currentDesktopPlatform({}, policy), "unknown");
  });
});
