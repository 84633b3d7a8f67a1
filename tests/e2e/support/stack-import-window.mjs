// The stack arena's guided import as the user does it in the real window,
// for journeys that need a real accepted run: seal the hidden suite and an
// arrangement, export its kit, time the work, write the repaired game into
// the kit's workspace, consent, and evaluate it through the GTK picker and
// the native confirmation (real bubblewrap and Chromium judge it).
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { answerNativeDialog } from "./native-dialog.mjs";
import { chooseDownloadsFolder, chooseFolderAt } from "./folder-picker-window.mjs";
import { waitFor } from "./webdriver.mjs";
import { clickInWindow } from "./window-input.mjs";

export const KIT_PICKER = "Choisir le dossier parent du kit Tolvenar";
export const FINAL_PICKER = "Choisir le dossier final: index.html, styles.css et game.js";
export const CONFIRM_TITLE = "Evaluer cet artefact Tolvenar ?";
const REFERENCE = new URL("../../../desktop/src/tolvenar/assets/reference/", import.meta.url);

// What the user's relay of tools produced: the reference game, marked as a candidate.
export function writeRepairedGame(folder) {
  for (const name of ["index.html", "styles.css", "game.js"]) {
    let text = readFileSync(new URL(name, REFERENCE), "utf8");
    if (name === "index.html") text = text.replace('data-status="reference"', 'data-status="candidate"');
    writeFileSync(join(folder, name), text);
  }
}

// `started` from useFolderPickerWindow, `page`/`textOf`/`status` from windowPage.
export function stackImportSteps(started, { page, textOf, status }) {
  const rig = { page, get window() { return started.window; } };
  const click = (selector) => clickInWindow(rig, selector);
  const becomes = async (id, expected, timeout = 30_000) => {
    const seen = await waitFor(async () => ((await textOf(id)) === expected ? true : null), timeout);
    assert.ok(seen, `${id}: ${await textOf(id)} · ${await status()}`);
  };

  // The hidden suite sealed, then an arrangement with every stage versioned.
  async function sealSuiteAndArrangement() {
    await page(`window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
      window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".tolvenar-panel");
      document.getElementById("tolvenarExecutionDetails").open = true;`);
    await becomes("tolvenarVaultState", "non scellée");
    await click("#sealTolvenarVaultBtn");
    await becomes("tolvenarVaultState", "scellée localement");
    await page(`document.getElementById("tolvenarStackArenaDetails").open = true;
      // Each change redraws the rows, so each version input is found afresh.
      const rows = document.querySelectorAll("#tolvenarStackStages [data-stack-stage]").length;
      for (let index = 0; index < rows; index += 1) {
        const input = document.querySelector('#tolvenarStackStages [data-stack-stage="' + index + '"] [data-stack-stage-field="version"]');
        input.value = String(index + 1) + ".0";
        input.dispatchEvent(new Event("change", { bubbles: true }));
      }`);
    await click("#compileTolvenarStackBtn");
    await becomes("tolvenarStackArenaState", "arrangement scellé");
  }

  // One timed, consented import of what the kit's workspace holds once
  // `write` ran in it.
  async function timedImport(workspace, write) {
    await click("#startTolvenarStackTimerBtn");
    await becomes("tolvenarStackArenaState", "chrono en cours");
    // The backend refuses a run shorter than a second.
    await sleep(1500);
    write(workspace);
    await click("#stopTolvenarStackTimerBtn");
    // The X click reaches the page a moment after xdotool returns; the next
    // click scrolls the page first, and would move the stop button from
    // under a click not yet delivered.
    const stopped = await waitFor(async () => (/^Travail terminé en /.test(await status()) ? true : null), 10_000);
    assert.ok(stopped, await status());
    await click("#tolvenarStackArtifactConsent");
    const ready = await waitFor(async () => ((await page('return document.getElementById("evaluateTolvenarStackBtn").disabled;')) === false ? true : null), 10_000);
    assert.ok(ready, await status());
    await click("#evaluateTolvenarStackBtn");
    await chooseFolderAt(started.window, FINAL_PICKER, workspace);
    await answerNativeDialog(started.window.display, CONFIRM_TITLE, ["Return"], { settleMs: 500 });
  }

  // The kit exported into the downloads folder; answers its workspace.
  async function exportKit() {
    await click("#exportTolvenarStackBtn");
    await chooseDownloadsFolder(started.window, KIT_PICKER);
    await becomes("tolvenarStackArenaState", "kit exporté", 60_000);
    const [kit] = readdirSync(started.folder);
    return join(started.folder, kit, "workspace");
  }

  async function importAcceptedRun() {
    await sealSuiteAndArrangement();
    await timedImport(await exportKit(), writeRepairedGame);
    await becomes("statusText", "Run validé : 51/51 checks", 240_000);
  }

  return { click, becomes, sealSuiteAndArrangement, exportKit, timedImport, importAcceptedRun };
}
