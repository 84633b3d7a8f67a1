// The shipped program under Xvfb against a stand-in model hub over HTTPS on
// 127.0.0.1 (its CA made at test time and trusted through SSL_CERT_FILE): a
// kept partial of the pinned checkpoint is resumed after the native consent,
// the transfer tab shows its progress, the stop keeps the partial, a second
// install resumes from where the first stopped, and the run ends
// "sha256_mismatch", since test bytes cannot meet the pinned digest (the
// partial is then deleted). After each end the model's plan is read again
// and the transfer tab offers the install action: the resume after the
// stop, the whole download after the refused digest. Completion is covered
// at the transfer's level.
import assert from "node:assert/strict";
import { closeSync, existsSync, openSync, ftruncateSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startHubWindow, writeComfyUiHome } from "./support/comfyui-home.mjs";
import { startFakeModelHub } from "./support/fake-model-hub.mjs";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { makeSandboxHome, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

const SIZE = 4265146304; // the pinned size of "sd15_starter"
const KEPT = SIZE - 64 * 1024 * 1024;
const CONSENT_TITLE = "Installer un modèle ComfyUI";
// The page's size text for a byte count above 1 MiB.
const mebibytes = (bytes) => `${(bytes / 1048576).toFixed(1).replace(".", ",").replace(/\B(?=(\d{3})+(?!\d))/, "\u00a0")} Mo`;

const PANEL = `const text = (id) => document.getElementById(id).textContent;
  return {
    box: document.getElementById("imageModelDownloadBox").className,
    headline: text("imageModelDownloadHeadline"),
    summary: text("imageModelDownloadSummary"),
    progress: text("imageModelDownloadProgressText"),
    bar: document.getElementById("imageModelDownloadProgress").value,
    stop: document.getElementById("cancelImageModelDownloadBtn").disabled,
    badge: text("imageModelLibraryState"),
    status: text("statusText"),
    row: document.querySelector('[data-image-model-id="sd15_starter"] .image-model-state')?.textContent ?? "",
    plan: document.querySelector('[data-image-model-id="sd15_starter"] .image-model-plan-space')?.textContent ?? "",
    next: [...document.querySelectorAll("#imageModelDownloadNext button")].map((b) => b.textContent),
    nextHidden: document.getElementById("imageModelDownloadNext").hidden,
  };`;

let hub;
let home;
let window;
let partial;

before(async () => {
  hub = await startFakeModelHub({ size: SIZE, paceMs: 40 });
  home = makeSandboxHome();
  const checkpoints = writeComfyUiHome(home);
  // A partial kept by an earlier run: holes, so its gigabytes cost nothing.
  partial = join(checkpoints, ".v1-5-pruned-emaonly.safetensors.kelvanor.part");
  const fd = openSync(partial, "w");
  ftruncateSync(fd, KEPT);
  closeSync(fd);
  window = await startHubWindow({ binary: shippedBinary, home, hub });
});
after(async () => {
  await window?.stop();
  home?.remove();
  await hub?.close();
});

const panel = () => window.session.execute(PANEL);
const click = (selector) => window.session.execute(`document.querySelector(arguments[0]).click();`, [selector]);

async function consentTo() {
  const id = await waitFor(() => nativeDialogWindow(window.display, CONSENT_TITLE), 60_000, 200);
  assert.ok(id, "the consent dialog opens");
  pressKeysInWindow(window.display, id, ["Return"]);
  // The next dialog must not be taken for this one.
  await waitFor(() => !nativeDialogWindow(window.display, CONSENT_TITLE), 20_000, 200);
}

test("resume after consent, progress, stop, resume again, then the digest refuses the file", async () => {
  await waitFor(() => window.session.execute(`return document.querySelectorAll("#imageModelCatalogList [data-image-model-id]").length === 2;`), 30_000);
  await click('[data-prepare-image-model="sd15_starter"]');
  const planned = await waitFor(async () => {
    const state = await panel();
    return state.status === "Installation IA Image prête pour confirmation" ? state : null;
  }, 60_000);
  assert.ok(planned, "the plan allows the install");

  await click('[data-install-image-model="sd15_starter"]');
  await consentTo();
  const moving = await waitFor(async () => {
    const state = await panel();
    return state.box.includes("downloading") && state.bar > 984 ? state : null;
  }, 120_000, 250);
  assert.ok(moving, "the transfer tab shows the resumed stream");
  assert.equal(moving.stop, false);
  assert.match(moving.progress, /^\d+(,\d)? %$/);
  assert.equal(moving.badge, moving.progress);

  await click("#cancelImageModelDownloadBtn");
  const stopped = await waitFor(async () => {
    const state = await panel();
    return state.box.includes("cancelled") ? state : null;
  }, 60_000, 250);
  assert.ok(stopped, "the run stopped");
  assert.equal(stopped.status, "Téléchargement IA Image terminé sans installation");
  const kept = statSync(partial).size;
  assert.ok(kept > KEPT && kept < SIZE, `the partial is kept where it stopped (${kept})`);
  assert.equal(hub.requests[0].range, `bytes=${KEPT}-`);
  assert.equal(hub.requests[0].userAgent, "Kelvanor-Local-Tarvelo/Image-Model-Library-v1");
  // The plan is read again after the stop: it resumes where the stop left
  // the partial, and the transfer tab offers that resume itself.
  const replanned = await waitFor(async () => {
    const state = await panel();
    return state.plan.includes(`reprise à ${mebibytes(kept)}`) ? state : null;
  }, 30_000, 250);
  assert.ok(replanned, `the plan names the partial as the stop left it (${(await panel()).plan})`);
  assert.ok(replanned.plan.includes(`${mebibytes(SIZE - kept)} à recevoir`), replanned.plan);
  assert.equal(replanned.row, "Reprise disponible");
  assert.deepEqual([replanned.nextHidden, replanned.next], [false, ["Reprendre et vérifier"]]);

  hub.paceMs = 0;
  await click('#imageModelDownloadNext [data-install-image-model="sd15_starter"]');
  await consentTo();
  const ended = await waitFor(async () => {
    const state = await panel();
    return state.box.includes("failed") ? state : null;
  }, 240_000, 500);
  assert.ok(ended, "the second run ended");
  assert.match(ended.summary, /Le SHA-256 ne correspond pas au catalogue/);
  assert.equal(ended.status, "Téléchargement IA Image terminé sans installation");
  assert.equal(hub.requests.at(-1).range, `bytes=${kept}-`);
  assert.equal(existsSync(partial), false, "a wrong digest deletes the partial");
  assert.equal(existsSync(join(home.root, "ComfyUI", "models", "checkpoints", "v1-5-pruned-emaonly.safetensors")), false);
  // The deleted partial is no longer offered: the plan read after the end
  // asks for the whole file, and the transfer tab offers that download.
  const full = await waitFor(async () => {
    const state = await panel();
    return state.next.length && !state.plan.includes("reprise") ? state : null;
  }, 30_000, 250);
  assert.ok(full, `the plan is read again after the refused digest (${JSON.stringify(await panel())})`);
  assert.ok(full.plan.includes(`${mebibytes(SIZE)} à recevoir`), full.plan);
  assert.equal(full.row, "Disponible");
  assert.deepEqual(full.next, ["Télécharger et vérifier"]);
  assert.match(full.box, /\bfailed\b/);
});
