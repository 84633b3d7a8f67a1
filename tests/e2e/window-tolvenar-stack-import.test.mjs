// The stack arena's guided import in the real window under Xvfb, each button
// under the X mouse: with the hidden suite sealed, an arrangement is sealed
// and its kit exported, the stopwatch times the work, the observations and
// the consent are given, and "Évaluer le dossier final" has the backend ask
// for the folder in the GTK picker and for the native confirmation. Real
// bubblewrap and Chromium then evaluate the repaired game written into the
// kit's workspace; the accepted run is drawn, kept in page storage and
// appended to the ledger through the backend's own check.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { answerNativeDialog } from "./support/native-dialog.mjs";
import { chooseDownloadsFolder, chooseFolderAt, useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { CONFIRM_TITLE, FINAL_PICKER, KIT_PICKER, stackImportSteps, writeRepairedGame } from "./support/stack-import-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const RUNS_KEY = "kelvanor.localTarvelo.tolvenarStackRuns.v1";

const started = useFolderPickerWindow("kelvanor-stack-import-");
const view = windowPage(started);
const { page, textOf, status } = view;
const { click, becomes, sealSuiteAndArrangement } = stackImportSteps(started, view);
const disabled = (id) => page("return document.getElementById(arguments[0]).disabled;", [id]);
const showPanel = (selector) =>
  page(`window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", arguments[0]);`, [selector]);
const typeInto = (id, text) =>
  page(`const field = document.getElementById(arguments[0]);
    field.value = arguments[1];
    field.dispatchEvent(new Event("input", { bubbles: true }));`, [id, text]);
const appData = () => join(started.home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo");

describe("stack arena guided import in the window", () => {
  let kit;

  test("with the suite sealed, an arrangement ready for evaluation is sealed and its kit exported", async () => {
    await sealSuiteAndArrangement();
    assert.equal(await disabled("startTolvenarStackTimerBtn"), true, "no kit yet");
    await click("#exportTolvenarStackBtn");
    await chooseDownloadsFolder(started.window, KIT_PICKER);
    await becomes("tolvenarStackArenaState", "kit exporté", 60_000);
    [kit] = readdirSync(started.folder);
    assert.match(kit, /^Kelvanor-Tolvenar-tvsa-[0-9a-f]{24}$/);
  });

  test("timed, observed and consented, the repaired game chosen in the picker is evaluated and kept", async () => {
    const workspace = join(started.folder, kit, "workspace");
    await click("#startTolvenarStackTimerBtn");
    await becomes("statusText", "Chronomètre Tolvenar démarré");
    await becomes("tolvenarStackArenaState", "chrono en cours");
    // The backend refuses a run shorter than a second.
    await sleep(1500);
    writeRepairedGame(workspace);
    await click("#stopTolvenarStackTimerBtn");
    assert.ok(await waitFor(async () => (/^Travail terminé en 00:00:0[1-9]$/.test(await status()) ? true : null), 10_000), await status());
    assert.equal(await disabled("evaluateTolvenarStackBtn"), true, "consent not given");

    await typeInto("tolvenarStackInterventions", "1");
    await typeInto("tolvenarStackPermissionClicks", "3");
    await page(`const unit = document.getElementById("tolvenarStackQuotaUnit");
      unit.value = "percent";
      unit.dispatchEvent(new Event("change", { bubbles: true }));`);
    await typeInto("tolvenarStackQuotaBefore", "40");
    await typeInto("tolvenarStackQuotaAfter", "35");
    await typeInto("tolvenarStackEnergyWh", "1500");
    await typeInto("tolvenarStackEnergyRate", "0.2");
    await click("#tolvenarStackArtifactConsent");
    // The X click reaches the page a moment after xdotool returns.
    assert.ok(await waitFor(async () => ((await disabled("evaluateTolvenarStackBtn")) === false ? true : null), 10_000), await status());

    await click("#evaluateTolvenarStackBtn");
    await chooseFolderAt(started.window, FINAL_PICKER, workspace);
    await answerNativeDialog(started.window.display, CONFIRM_TITLE, ["Return"], { settleMs: 500 });
    await becomes("statusText", "Run validé : 51/51 checks", 240_000);
    await becomes("tolvenarStackArenaState", "1 tentative · construction");
    assert.equal(await textOf("tolvenarStackTimer"), "00:00:00");
    assert.equal(await page('return document.getElementById("tolvenarStackArtifactConsent").checked;'), false);

    const stored = JSON.parse(await page("return localStorage.getItem(arguments[0]);", [RUNS_KEY]));
    assert.equal(stored.length, 1);
    const [run] = stored;
    assert.equal(run.schema, "kelvanor.tolvenar_stack_run_result.v1");
    assert.match(run.run_id, /^tvsr-[0-9a-f]{24}$/);
    assert.equal(run.quality.visible_gameplay.passed, 39);
    assert.equal(run.quality.hidden_holdout.passed, 5);
    // The observations typed in the panel reach the document.
    assert.equal(run.autonomy.semantic_interventions, 1);
    assert.equal(run.autonomy.permission_clicks, 3);
    assert.equal(run.autonomy.classification, "guided");
    assert.equal(run.cost.quota.unit, "percent");
    assert.deepEqual([run.cost.quota.before, run.cost.quota.after], [40, 35]);
    assert.equal(run.cost.local_energy_wh, 1500);
    assert.equal(run.security.temporary_workspace_removed, true);
    // Nothing of the run is left behind, and the chosen folder is as it was.
    assert.deepEqual(readdirSync(join(appData(), "tolvenar-guided-stack-runs-v1")), []);
    assert.deepEqual(readdirSync(workspace).sort(), ["game.js", "index.html", "styles.css"]);
  });

  test("the ledger offers the accepted run and appends it through the backend's check", async () => {
    await showPanel(".evidence-ledger-panel");
    assert.equal(await page('return document.getElementById("evidenceLedgerSource").value;'), "tolvenar_stack_run_verified");
    await click("#appendEvidenceBtn");
    await becomes("evidenceLedgerState", "1 preuve · chaîne valide");
    const [run] = JSON.parse(await page("return localStorage.getItem(arguments[0]);", [RUNS_KEY]));
    const ledger = readFileSync(join(appData(), "evidence-ledger-v1.json"), "utf8");
    assert.ok(ledger.includes(run.run_id), "the ledger names the appended run");
  });
});
