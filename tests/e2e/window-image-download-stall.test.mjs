// A verified image model download whose hub stops sending, stopped with
// "Arrêter" in the real window: the run ends as stopped, and the window still
// answers, at once and in the seconds after, where the stop used to take the
// page or the program down.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startHubWindow, writeComfyUiHome } from "./support/comfyui-home.mjs";
import { startFakeModelHub } from "./support/fake-model-hub.mjs";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { makeSandboxHome, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const binary = process.env.KELVANOR_WINDOW_TEST_BINARY ?? join(buildDir, "kelvanor-window-test");
const SIZE = 4265146304; // the pinned size of "sd15_starter"
const CONSENT_TITLE = "Installer un modèle ComfyUI";

let hub;
let home;
let window;
before(async () => {
  hub = await startFakeModelHub({ size: SIZE, paceMs: 20, stallAfterBytes: 4 * 1024 * 1024 });
  home = makeSandboxHome();
  writeComfyUiHome(home);
  window = await startHubWindow({ binary, home, hub });
});
after(async () => {
  await window?.stop();
  home?.remove();
  await hub?.close();
});

const page = (script, args = []) => window.session.execute(script, args);
const panel = () =>
  page(`return {
    box: document.getElementById("imageModelDownloadBox").className,
    progress: document.getElementById("imageModelDownloadProgressText").textContent,
    status: document.getElementById("statusText").textContent,
  };`);
const answers = async () => {
  const echo = await window.session.executeAsync(
    `const done = arguments[0];
     window.__KELVANOR_SHELL__.core.invoke("test_echo", { value: 1 }).then((v) => done(v.echo === 1), () => done(false));`,
  );
  return echo === true;
};

test("a stalled download stopped with Arrêter ends stopped, and the window lives on", async () => {
  await waitFor(() => page(`return document.querySelectorAll("#imageModelCatalogList [data-image-model-id]").length === 2;`), 30_000);
  await page('document.querySelector(\'[data-prepare-image-model="sd15_starter"]\').click();');
  assert.ok(await waitFor(async () => (await panel()).status === "Installation IA Image prête pour confirmation", 60_000));
  await page('document.querySelector(\'[data-install-image-model="sd15_starter"]\').click();');
  const id = await waitFor(() => nativeDialogWindow(window.display, CONSENT_TITLE), 60_000, 200);
  assert.ok(id, "the consent dialog opens");
  pressKeysInWindow(window.display, id, ["Return"]);
  assert.ok(await waitFor(async () => (await panel()).box.includes("downloading"), 60_000, 250), "the transfer runs");
  // The hub has stopped: the bytes received stay where they are.
  const stalled = await waitFor(async () => {
    const before = (await panel()).progress;
    await sleep(2500);
    return hub.requests.length === 1 && (await panel()).progress === before ? before : null;
  }, 60_000, 0);
  assert.ok(stalled, "the transfer stalls");

  const asked = Date.now();
  await page('document.getElementById("cancelImageModelDownloadBtn").click();');
  assert.ok(await answers(), "the window answers right after the stop");
  const ended = await waitFor(async () => ((await panel()).box.includes("cancelled") ? true : null), 120_000, 250);
  assert.ok(ended, `the run ends as stopped (${JSON.stringify(await panel())})`);
  console.log(`stop took ${Date.now() - asked} ms`);
  for (let i = 0; i < 5; i += 1) {
    await sleep(2000);
    assert.ok(await answers(), `the window answers ${2 * (i + 1)} s after the stop`);
  }
  assert.equal((await panel()).status, "Téléchargement IA Image terminé sans installation");
});
