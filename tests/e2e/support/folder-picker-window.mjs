// The real window for journeys that end in the GTK folder picker: a sandbox
// home, the maker's service on a closed loopback port so that nothing leaves
// the machine, and the Downloads folder, where the picker opens, a fresh
// temporary folder that the test reads back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { answerNativeDialog, nativeDialogWindow, pressKeysInWindow } from "./native-dialog.mjs";
import { freePort, makeSandboxHome, startWindow, waitFor } from "./webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const binary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

// Started before the file's tests and stopped after them. `prepare(home)`
// runs before the start, for files the window must find in its app-data
// folder. The answer's `window`, `home` and `folder` are set once started;
// its `restart()` quits the window and starts it again on the same home and
// Downloads folder, as a user who closes the program and opens it again.
export function useFolderPickerWindow(prefix, prepare = async () => {}) {
  const started = {};
  const launch = async () => {
    const closed = await freePort();
    started.window = await startWindow({
      binary,
      home: started.home,
      env: { KELVANOR_SERVICE_URL: `http://127.0.0.1:${closed}`, XDG_DOWNLOAD_DIR: started.folder },
    });
  };
  started.restart = async () => {
    await started.window.stop();
    await launch();
  };
  before(async () => {
    started.folder = mkdtempSync(join(tmpdir(), prefix));
    started.home = makeSandboxHome();
    await prepare(started.home);
    await launch();
  });
  after(async () => {
    await started.window?.stop();
    started.home?.remove();
    if (started.folder) rmSync(started.folder, { recursive: true, force: true });
  });
  return started;
}

// The page of that window: a script run in it, an element's text, the status line.
export function windowPage(started) {
  const page = (script, args = []) => started.window.session.execute(script, args);
  const textOf = (id) => page("return document.getElementById(arguments[0]).textContent;", [id]);
  return { page, textOf, status: () => textOf("statusText") };
}

// The picker opens on the Downloads folder, so its default answer
// ("Choisir") takes that folder as it is.
export function chooseDownloadsFolder(window, title) {
  return answerNativeDialog(window.display, title, ["Return"], { settleMs: 1500 });
}

// Any other folder is typed into the picker's location field (Ctrl+L), as a
// user would; with its closing slash, Return answers "Choisir" for it.
export async function chooseFolderAt(window, title, folder) {
  const { display } = window;
  const id = await waitFor(() => nativeDialogWindow(display, title), 90_000, 200);
  assert.ok(id, `the native dialog "${title}" opens`);
  await sleep(1500);
  pressKeysInWindow(display, id, ["ctrl+l"]);
  execFileSync("xdotool", ["type", "--delay", "30", `${folder}/`], { env: { ...process.env, DISPLAY: display } });
  await sleep(500);
  pressKeysInWindow(display, id, ["Return"]);
  assert.ok(await waitFor(() => (nativeDialogWindow(display, title) === "" ? true : null), 20_000, 200), `"${title}" closes`);
}
