// The shipped program under Xvfb: after the real scan of this Linux machine,
// the image panel rates it silently and plans the installer hand-off, which
// on Linux is only ever a guide: the launch button stays disabled.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { freePort, startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

const PANEL = `const box = (id) => document.getElementById(id);
  return {
    badge: box("imageReadinessState").textContent,
    readinessClass: box("imageReadinessBox").className,
    headline: box("imageReadinessBox").querySelector("strong")?.textContent ?? "",
    handoffClass: box("imageInstallHandoffBox").className,
    handoffText: box("imageInstallHandoffBox").textContent,
    launchText: box("launchComfyInstallerBtn").textContent,
    launchDisabled: box("launchComfyInstallerBtn").disabled,
    assessText: box("assessImageReadinessBtn").textContent,
    assessDisabled: box("assessImageReadinessBtn").disabled,
    boundary: box("imageReadinessBoundary").textContent,
    docs: box("openComfyDocsBtn").getAttribute("data-open-url"),
  };`;

const HEADLINES = [
  "Prête pour commencer en IA Image",
  "Compatible sous conditions",
  "Possible, mais la machine est contrainte",
  "Mode CPU seulement",
  "Diagnostic IA Image incomplet",
];

let window;
before(async () => {
  const closed = await freePort();
  window = await startWindow({ binary: shippedBinary, env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}` } });
});
after(async () => {
  await window?.stop();
});

test("a scan rates the machine and offers only the guide on Linux", async () => {
  const initial = await window.session.execute(PANEL);
  assert.equal(initial.badge, "scan requis");
  assert.equal(initial.assessDisabled, true);
  assert.equal(initial.launchText, "Vérifier d'abord le PC");

  await window.session.execute(`document.getElementById("prepareBtn").click();`);
  const panel = await waitFor(async () => {
    const values = await window.session.execute(PANEL);
    return values.handoffClass.includes(" is-") ? values : null;
  }, 120_000);
  assert.ok(panel, "the silent assessment and hand-off plan were drawn");

  assert.match(panel.readinessClass, /^image-readiness-box is-(ready|conditional|constrained|cpu_only|unknown)$/);
  assert.ok(HEADLINES.includes(panel.headline), panel.headline);
  assert.ok(["prête pour commencer", "sous conditions", "machine contrainte", "CPU seulement", "à confirmer"].includes(panel.badge), panel.badge);
  assert.equal(panel.assessText, "Recalculer le diagnostic");
  assert.equal(panel.assessDisabled, false);
  assert.match(panel.docs, /^https:\/\/docs\.comfy\.org\/installation\//);

  assert.equal(panel.handoffClass, "image-install-handoff-box is-guide_only");
  assert.match(panel.handoffText, /guide requis/);
  assert.match(panel.handoffText, /Le relais Desktop automatique est réservé à Windows/);
  assert.equal(panel.launchText, "Téléchargement indisponible");
  assert.equal(panel.launchDisabled, true);
  assert.equal(panel.boundary, "Relais officiel bloqué ou remplacé par un guide · aucune modification du système.");
});
