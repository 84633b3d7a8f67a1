// The shipped program under Xvfb against a loopback maker's service that
// publishes a release manifest signed by a publication key made here with
// the openssl command; the program trusts that key through
// KELVANOR_RELEASE_TRUST_ANCHOR. At start the page reads the build, the
// desktop manifest and the authorized release, and the strip shows this
// candidate build; the self-test then passes every row.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startFakeMaker } from "./support/fake-maker.mjs";
import { makeSandboxHome, startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");
const FEED = "/static/downloads/local-tarvelo/release.json";

const text = (id) => `return document.getElementById(${JSON.stringify(id)})?.textContent ?? null;`;
const openssl = (...args) => execFileSync("openssl", args);

// A 3,072-bit publication key, its ReleaseTrust anchor file and a signer.
function publicationKey(dir) {
  const key = join(dir, "key.pem");
  openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072", "-out", key);
  const modulusHex = openssl("rsa", "-in", key, "-noout", "-modulus").toString().trim().split("=")[1];
  const modulus = Buffer.from(modulusHex, "hex");
  const exponent = Buffer.from([1, 0, 1]);
  const pin = createHash("sha256").update(openssl("pkey", "-in", key, "-pubout", "-outform", "DER")).digest("hex");
  const keyId = `kelvanor-release-rsa3072-${pin.slice(0, 16)}`;
  const anchor = join(dir, "release-trust.json");
  writeFileSync(
    anchor,
    JSON.stringify(
      {
        ok: true,
        schema: "kelvanor-release-trust/v1",
        key_id: keyId,
        algorithm: "RSASSA-PKCS1-v1_5-SHA256",
        spki_sha256: pin,
        public_key: {
          jwk: { kty: "RSA", alg: "RS256", use: "sig", key_ops: ["verify"], n: modulus.toString("base64url"), e: exponent.toString("base64url") },
          modulus_base64: modulus.toString("base64"),
          exponent_base64: exponent.toString("base64"),
        },
      },
      null,
      2,
    ),
  );
  const receipt = (manifest) => {
    const message = join(dir, "manifest.json");
    writeFileSync(message, manifest);
    return JSON.stringify({
      ok: true,
      schema: "kelvanor-release-signature/v1",
      key_id: keyId,
      algorithm: "RSASSA-PKCS1-v1_5-SHA256",
      manifest_sha256: createHash("sha256").update(manifest).digest("hex"),
      signed_at: "2026-12-16T10:00:00Z",
      signature_base64: openssl("dgst", "-sha256", "-sign", key, message).toString("base64"),
    });
  };
  return { anchor, keyId, receipt };
}

let window;
let maker;
let home;
let keyDir;
let key;

before(async () => {
  keyDir = mkdtempSync(join(tmpdir(), "kelvanor-release-key-"));
  key = publicationKey(keyDir);
  const manifest = Buffer.from(
    JSON.stringify({
      ok: true,
      product: "Kelvanor Local Tarvelo",
      version: "0.1.2",
      build_id: "20261216100000",
      label: "Kelvanor Local Tarvelo 0.1.2",
      published_at: "2026-12-16",
      files: [{ name: "kelvanor.AppImage", platform: "linux", size_bytes: 2048, sha256: "d".repeat(64), url: "/d/kelvanor.AppImage" }],
      primary_download: { name: "kelvanor.AppImage", size_bytes: 2048, sha256: "d".repeat(64), url: "/d/kelvanor.AppImage" },
      freshness: { stale: false, allow_stale: false },
    }),
  );
  // The fake reads its routes at each request: they are filled once its
  // origin is known, since the desktop manifest names addresses on it.
  const routes = {};
  maker = await startFakeMaker(routes);
  Object.assign(routes, {
    "GET /api/desktop/manifest": {
      body: {
        ok: true,
        channel: "rc",
        current_version: "0.1.2",
        catalog_version: "cat-e2e",
        release_feed_url: `${maker.origin}${FEED}`,
        download_url: `${maker.origin}/telecharger-scanner-ia-local`,
        features: { sync_machine: true, share_report: true, feedback: true },
      },
    },
    "GET /api/local-ai/content-signals": { body: { ok: true, version: "signaux-e2e", signals: {} } },
    [`GET ${FEED}`]: { raw: manifest },
    [`GET ${FEED}.sig`]: { raw: key.receipt(manifest) },
  });
  home = makeSandboxHome();
  window = await startWindow({
    binary: shippedBinary,
    home,
    env: { KELVANOR_SERVICE_URL: maker.origin, KELVANOR_RELEASE_TRUST_ANCHOR: key.anchor },
  });
});

after(async () => {
  await window?.stop();
  home?.remove();
  await maker?.stop();
  if (keyDir) rmSync(keyDir, { recursive: true, force: true });
});

test("at start the strip shows this candidate build against the authorized release", async () => {
  const { session } = window;
  const shown = await waitFor(async () => (await session.execute(text("releaseTitle"))) === "Candidat de test · 0.1.2", 60_000);
  assert.ok(shown, `strip: ${await session.execute(text("releaseTitle"))} / ${await session.execute(text("releaseText"))}`);
  const strip = await session.execute(text("releaseText"));
  assert.match(strip, /^Candidat privé, non publié · Autorisation Kelvanor valide · clé kelvanor-release-rsa3072-[0-9a-f]{16} · manifeste /);
  assert.ok(strip.includes(`clé ${key.keyId}`));
  assert.match(strip, /build public 20261216100000 · Linux APPIMAGE · 2,0 Ko · SHA dddddddddddd\.\.\.dddddddd$/);
  assert.match(await session.execute(text("desktopManifestText")), /^Application 0\.1\.2 - candidat de test - catalogue cat-e2e - sync \+ rapport$/);
  const link = await session.execute(`const a = document.getElementById("releaseDownloadBtn");
    return [a.textContent, a.getAttribute("href"), a.hasAttribute("download")];`);
  assert.deepEqual(link, ["Voir les téléchargements", `${maker.origin}/telecharger-scanner-ia-local`, false]);
  const fetched = maker.requests.map((request) => request.key).filter((key) => key.startsWith(`GET ${FEED}`));
  assert.deepEqual(fetched, [`GET ${FEED}`, `GET ${FEED}.sig`]);
});

test("the self-test passes every row with the service and the signed release", async () => {
  const { session } = window;
  await session.execute(`document.getElementById("selfTestBtn").click();`);
  const done = await waitFor(async () => /^Auto-test app/.test(await session.execute(text("statusText"))) && (await session.execute(text("statusText"))) !== "Auto-test app...", 60_000);
  assert.ok(done);
  assert.equal(await session.execute(text("statusText")), "Auto-test app OK");
  const rows = await session.execute(`return [...document.querySelectorAll("#selfTestResult strong")].map((node) => node.textContent);`);
  assert.deepEqual(rows, [
    "OK · Manifeste",
    "OK · Fonctions compte",
    "OK · Contrat API",
    "OK · Release publique",
    "OK · Autorisation de publication",
    "OK · Token desktop",
    "OK · Scan chargé",
  ]);
  assert.equal(await session.execute(`return document.getElementById("selfTestResult").className;`), "self-test-result ok");
});
