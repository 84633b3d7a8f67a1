// The stack arena from a re-sealed hidden suite to an evaluation, in the real
// window under Xvfb, each button under the X mouse. Sealing the suite again
// drops the plan; the same arrangement sealed again has the same plan id, so
// its kit cannot be exported into the parent that already holds it. The
// refusal is shown beside the plan's summary, the stopwatch says what it
// waits for, a kit exported into another parent opens the run capture, and
// "Évaluer le dossier final" names what holds it (an unknown quota unit with
// quotas given) until the observations are put right.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { answerNativeDialog } from "./support/native-dialog.mjs";
import { chooseDownloadsFolder, chooseFolderAt, useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { linesSharingARow } from "./support/page-layout.mjs";
import { CONFIRM_TITLE, FINAL_PICKER, KIT_PICKER, stackImportSteps, writeRepairedGame } from "./support/stack-import-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const NO_KIT = "Exporte d'abord le kit de ce plan ; si le dossier parent choisi contient déjà ce kit, choisis-en un autre.";

const started = useFolderPickerWindow("kelvanor-stack-reseal-");
const view = windowPage(started);
const { page, textOf, status } = view;
const { click, becomes, sealSuiteAndArrangement } = stackImportSteps(started, view);
const disabled = (id) => page("return document.getElementById(arguments[0]).disabled;", [id]);
const titleOf = (id) => page('return document.getElementById(arguments[0]).getAttribute("title");', [id]);
const typeInto = (id, text) =>
  page(`const field = document.getElementById(arguments[0]);
    field.value = arguments[1];
    field.dispatchEvent(new Event("input", { bubbles: true }));`, [id, text]);
const choose = (id, value) =>
  page(`const select = document.getElementById(arguments[0]);
    select.value = arguments[1];
    select.dispatchEvent(new Event("change", { bubbles: true }));`, [id, value]);

describe("stack arena after the suite is sealed again", () => {
  let planSummary;
  let otherParent;

  test("a sealed plan with its kit is dropped when the suite is sealed again", async () => {
    await sealSuiteAndArrangement();
    planSummary = (await textOf("tolvenarStackPlanBox")).split("Intégrité")[0];
    await click("#exportTolvenarStackBtn");
    await chooseDownloadsFolder(started.window, KIT_PICKER);
    await becomes("tolvenarStackArenaState", "kit exporté", 60_000);

    await click("#sealTolvenarVaultBtn");
    const question = await waitFor(() => started.window.session.command("GET", "/alert/text").catch(() => ""), 20_000);
    assert.match(question, /^Remplacer la suite cachée locale \?/);
    await started.window.session.command("POST", "/alert/accept", {});
    await becomes("statusText", "Suite cachée remplacée");
    assert.equal(await disabled("exportTolvenarStackBtn"), true);
    assert.equal(await titleOf("startTolvenarStackTimerBtn"), "Scelle d'abord l'arrangement.");
    assert.equal(await titleOf("evaluateTolvenarStackBtn"), "Scelle d'abord l'arrangement.");
  });

  test("sealed again, its kit is refused in the same parent, beside the plan's summary", async () => {
    await click("#compileTolvenarStackBtn");
    await becomes("tolvenarStackArenaState", "arrangement scellé");
    assert.equal((await textOf("tolvenarStackPlanBox")).split("Intégrité")[0], planSummary.replace("kit exporté", "kit non exporté"));
    await click("#exportTolvenarStackBtn");
    await chooseDownloadsFolder(started.window, KIT_PICKER);
    await becomes("tolvenarStackArenaState", "action refusée", 60_000);
    const box = await textOf("tolvenarStackPlanBox");
    assert.ok(box.startsWith("Opération non validéeCe kit Tolvenar existe deja dans le dossier choisi."), box);
    assert.ok(box.includes(planSummary.split(" · ")[0]), `the plan's summary stays in view: ${box}`);
    // The refusal, then the summary's heading, lines and seal, one per line.
    const rows = await page(`return (${linesSharingARow})(arguments[0]);`, ["#tolvenarStackPlanBox :is(strong, span, small)"]);
    assert.deepEqual(rows, { lines: 7, faults: [] });
    assert.equal(await disabled("startTolvenarStackTimerBtn"), true);
    assert.equal(await titleOf("startTolvenarStackTimerBtn"), NO_KIT);
  });

  test("exported into another parent, the run capture opens and names what holds the evaluation", async () => {
    otherParent = join(started.folder, "autre-parent");
    mkdirSync(otherParent);
    await click("#exportTolvenarStackBtn");
    await chooseFolderAt(started.window, KIT_PICKER, otherParent);
    await becomes("tolvenarStackArenaState", "kit exporté", 60_000);
    assert.equal(await titleOf("startTolvenarStackTimerBtn"), null);
    assert.equal(await titleOf("evaluateTolvenarStackBtn"), "Démarre le chronomètre au début du travail.");

    await click("#startTolvenarStackTimerBtn");
    await becomes("tolvenarStackArenaState", "chrono en cours");
    assert.equal(await titleOf("evaluateTolvenarStackBtn"), "Termine le chronomètre à la fin du travail.");
    // The backend refuses a run shorter than a second.
    await sleep(1500);
    const [kit] = readdirSync(otherParent);
    writeRepairedGame(join(otherParent, kit, "workspace"));
    await click("#stopTolvenarStackTimerBtn");
    const stopped = await waitFor(async () => (/^Travail terminé en /.test(await status()) ? true : null), 10_000);
    assert.ok(stopped, await status());
    await click("#tolvenarStackArtifactConsent");

    await choose("tolvenarStackQuotaUnit", "unknown");
    await typeInto("tolvenarStackQuotaBefore", "40");
    await typeInto("tolvenarStackQuotaAfter", "30");
    assert.equal(await disabled("evaluateTolvenarStackBtn"), true);
    assert.equal(await titleOf("evaluateTolvenarStackBtn"), "Unité du quota : « Inconnue » ne va pas avec des quotas chiffrés ; choisis leur unité.");
    await choose("tolvenarStackQuotaUnit", "percent");
    await typeInto("tolvenarStackEnergyWh", "120");
    assert.equal(await titleOf("evaluateTolvenarStackBtn"), "Énergie locale et Électricité (€/kWh) : renseigne les deux, ou aucun.");
    await typeInto("tolvenarStackEnergyRate", "0.25");
    assert.equal(await disabled("evaluateTolvenarStackBtn"), false);
    assert.equal(await titleOf("evaluateTolvenarStackBtn"), null);
  });

  test("the evaluation runs on the kit of the other parent", async () => {
    const [kit] = readdirSync(otherParent);
    await click("#evaluateTolvenarStackBtn");
    await chooseFolderAt(started.window, FINAL_PICKER, join(otherParent, kit, "workspace"));
    await answerNativeDialog(started.window.display, CONFIRM_TITLE, ["Return"], { settleMs: 500 });
    await becomes("statusText", "Run validé : 51/51 checks", 240_000);
  });
});
