// The long benchmark archive in the real window under Xvfb: an archive
// already in the app-data folder shows in "Suivi dans le temps" after
// start-up, and clearing it goes through the real GTK dialog: declined, the
// file stays as it was; accepted, the archive is gone and the panel is empty.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { historyEntry } from "./support/history-entry.mjs";
import { nativeDialogWindow, pressKeysInWindow } from "./support/native-dialog.mjs";
import { makeSandboxHome, startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const binary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");
const DIALOG_TITLE = "Effacer les donnees locales ?";

const ENTRY = historyEntry();

let window;
let home;
let archive;
before(async () => {
  home = makeSandboxHome();
  const appData = join(home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo");
  mkdirSync(appData, { recursive: true, mode: 0o700 });
  archive = join(appData, "velmora-benchmark-history-v1.jsonl");
  writeFileSync(archive, `${JSON.stringify(ENTRY)}\n`);
  window = await startWindow({ binary, home });
});
after(async () => {
  await window?.stop();
  home?.remove();
});

const page = (script, args = []) => window.session.execute(script, args);
const textOf = (id) => page("return document.getElementById(arguments[0]).textContent;", [id]);
const clearDisabled = () => page('return document.getElementById("clearVelmoraBenchmarkHistoryBtn").disabled;');

const dialogWindow = () => nativeDialogWindow(window.display, DIALOG_TITLE);

async function answerClear(key) {
  await page('document.getElementById("clearVelmoraBenchmarkHistoryBtn").click();');
  const id = await waitFor(dialogWindow, 30_000, 200);
  assert.ok(id, "the clear asks through the native dialog");
  pressKeysInWindow(window.display, id, [key]);
  assert.ok(await waitFor(() => (dialogWindow() === "" ? true : null), 20_000, 200), "the dialog closes");
}

describe("long benchmark archive in the window", () => {
  test("the archive on disk shows after start-up", async () => {
    const shown = await waitFor(async () => ((await clearDisabled()) === false ? true : null), 30_000);
    assert.ok(shown, await textOf("velmoraBenchmarkHistoryState"));
    const box = await textOf("velmoraBenchmarkHistoryBox");
    assert.ok(box.includes("41,3 tok/s"), box);
  });

  test("a declined clear keeps the file as it was", async () => {
    const before = readFileSync(archive, "utf8");
    await answerClear("Escape");
    const status = await waitFor(async () => {
      const text = await textOf("statusText");
      return text.includes("annulee") ? text : "";
    }, 20_000);
    assert.equal(status, "Suppression de l'historique annulee.");
    assert.equal(readFileSync(archive, "utf8"), before);
    assert.equal(await clearDisabled(), false);
  });

  test("an accepted clear removes the archive and empties the panel", async () => {
    await answerClear("Return");
    const status = await waitFor(async () => ((await textOf("statusText")) === "Archive vidée." ? true : null), 20_000);
    assert.ok(status, await textOf("statusText"));
    assert.equal(existsSync(archive), false);
    assert.ok((await textOf("velmoraBenchmarkHistoryBox")).includes("Archive prête"));
    assert.equal(await clearDisabled(), true);
  });
});
