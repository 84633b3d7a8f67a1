// A series of stack runs across a restart, in the real window under Xvfb,
// each button under the X mouse: after a first accepted run the program is
// closed and opened again on the same data; the sealed arrangement comes
// back with the versions typed, its plan and its kit, and the second run of
// "3 runs visés" is timed and evaluated without sealing or exporting again.
// A wrong folder picked on the way is named before any confirmation and
// records nothing.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { answerNativeDialog, nativeDialogWindow } from "./support/native-dialog.mjs";
import { chooseFolderAt, useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { CONFIRM_TITLE, FINAL_PICKER, stackImportSteps, writeRepairedGame } from "./support/stack-import-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const ARRANGEMENT_KEY = "kelvanor.localTarvelo.tolvenarStackArrangement.v1";

const started = useFolderPickerWindow("kelvanor-stack-series-");
const view = windowPage(started);
const { page, textOf, status } = view;
const { click, becomes, importAcceptedRun } = stackImportSteps(started, view);
const disabled = (id) => page("return document.getElementById(arguments[0]).disabled;", [id]);
const versions = () =>
  page(`return Array.from(document.querySelectorAll('#tolvenarStackStages [data-stack-stage-field="version"]'), (input) => input.value);`);

describe("stack runs across a restart", () => {
  let planBox;

  test("a first run is accepted and the sealed arrangement is kept", async () => {
    await importAcceptedRun();
    await becomes("tolvenarStackArenaState", "1 tentative · construction");
    planBox = await textOf("tolvenarStackPlanBox");
    assert.ok(planBox.includes("3 runs visés · holdout scellé · kit exporté"), planBox);
    const kept = JSON.parse(await page("return localStorage.getItem(arguments[0]);", [ARRANGEMENT_KEY]));
    assert.equal(kept.plan.plan_id, kept.exported.plan_ref.plan_id);
    // The web view writes its storage to disk a moment after the page does.
    await sleep(2000);
  });

  test("after a restart the arrangement, its plan and its kit are back, and run 2 is evaluated", async () => {
    await started.restart();
    await page(`window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
      window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".tolvenar-panel");
      document.getElementById("tolvenarExecutionDetails").open = true;
      document.getElementById("tolvenarStackArenaDetails").open = true;`);
    // The suite's first check at start-up finds the receipt the plan was sealed against.
    await becomes("tolvenarVaultState", "scellée localement");
    await becomes("tolvenarStackArenaState", "1 tentative · construction");
    assert.equal(await textOf("tolvenarStackPlanBox"), planBox);
    assert.deepEqual(await versions(), ["1.0", "2.0", "3.0", "4.0"]);
    assert.equal(await disabled("exportTolvenarStackBtn"), false, "the kit may be exported again elsewhere");

    const [kit] = readdirSync(started.folder);
    const workspace = join(started.folder, kit, "workspace");
    await click("#startTolvenarStackTimerBtn");
    await becomes("tolvenarStackArenaState", "chrono en cours");
    // The backend refuses a run shorter than a second.
    await sleep(1500);
    await click("#stopTolvenarStackTimerBtn");
    assert.ok(await waitFor(async () => (/^Travail terminé en /.test(await status()) ? true : null), 10_000), await status());
    await click("#tolvenarStackArtifactConsent");
    assert.ok(await waitFor(async () => ((await disabled("evaluateTolvenarStackBtn")) === false ? true : null), 10_000), await status());

    // The game with a README and a link beside it: named at once, no question asked.
    const cluttered = join(started.folder, "cluttered");
    mkdirSync(cluttered);
    writeRepairedGame(cluttered);
    writeFileSync(join(cluttered, "README.md"), "# jeu\n");
    symlinkSync(join(cluttered, "game.js"), join(cluttered, "lien"));
    await click("#evaluateTolvenarStackBtn");
    await chooseFolderAt(started.window, FINAL_PICKER, cluttered);
    await becomes(
      "statusText",
      "Évaluation Stack Arena : Dossier final non conforme: README.md et lien en trop; il ne doit contenir que index.html, styles.css et game.js.",
    );
    assert.equal(nativeDialogWindow(started.window.display, CONFIRM_TITLE), "", "no confirmation was asked");
    assert.equal(JSON.parse(await page('return localStorage.getItem("kelvanor.localTarvelo.tolvenarStackRuns.v1");')).length, 1, "nothing recorded");
    assert.equal(await disabled("evaluateTolvenarStackBtn"), false, "the same run can pick again");

    await click("#evaluateTolvenarStackBtn");
    await chooseFolderAt(started.window, FINAL_PICKER, workspace);
    await answerNativeDialog(started.window.display, CONFIRM_TITLE, ["Return"], { settleMs: 500 });
    await becomes("statusText", "Run validé : 51/51 checks", 240_000);
    await becomes("tolvenarStackArenaState", "2 tentatives · construction");
    const runs = JSON.parse(await page('return localStorage.getItem("kelvanor.localTarvelo.tolvenarStackRuns.v1");'));
    assert.equal(runs.length, 2);
    assert.equal(runs[0].plan_ref.plan_digest, runs[1].plan_ref.plan_digest, "both runs measure the same sealed arrangement");
  });
});
