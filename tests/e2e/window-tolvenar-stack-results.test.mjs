// The stack arena's results in the real window under Xvfb, each button
// under the X mouse: after a real accepted run, the backend's scoreboard is
// drawn, "Compiler la Boussole" has the backend derive the compass (one run
// is not yet a monthly comparison), and the owner's finish review is
// recorded after the backend's native confirmation, kept and offered to the
// ledger, which appends it through the backend's own check.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { answerNativeDialog } from "./support/native-dialog.mjs";
import { useFolderPickerWindow, windowPage } from "./support/folder-picker-window.mjs";
import { stackImportSteps } from "./support/stack-import-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const REVIEW_TITLE = "Enregistrer cette finition observee ?";
const REVIEWS_KEY = "kelvanor.localTarvelo.tolvenarStackFinishReviews.v1";

const started = useFolderPickerWindow("kelvanor-stack-results-");
const view = windowPage(started);
const { page, textOf } = view;
const { click, becomes, importAcceptedRun } = stackImportSteps(started, view);

describe("stack arena results in the window", () => {
  test("after a real accepted run the scoreboard is the backend's and the compass says one run is not enough", async () => {
    await importAcceptedRun();
    const board = await textOf("tolvenarStackScoreboardBox");
    assert.ok(board.startsWith("Construction depuis le squelette · famille jeu navigateur neuf · aucune agrégation entre pistes."), board);
    assert.ok(board.includes("Kimi conçoit · Grok construit · Claude relit"), board);
    assert.ok(board.includes("1/3 runs acceptés · 1 tentative(s)"), board);

    await page('document.getElementById("tolvenarStackCompassDetails").open = true;');
    await click("#compileTolvenarStackCompassBtn");
    await becomes("statusText", "Boussole compilée : preuves mensuelles encore insuffisantes");
    assert.equal(await textOf("tolvenarStackCompassState"), "0/2 éligible(s)");
    const box = await textOf("tolvenarStackCompassBox");
    assert.ok(box.startsWith("Comparaison mensuelle encore bornée"), box);
    assert.ok(box.includes("cinq runs acceptés requis"), box);
    assert.equal(await page('return document.getElementById("copyTolvenarStackCompassBtn").disabled;'), false);
  });

  test("the finish review is recorded after the native confirmation, kept and appended to the ledger", async () => {
    await page(`const details = document.getElementById("tolvenarFinishReviewDetails");
      details.open = true;
      for (const id of ["tolvenarFinishVisualCoherence", "tolvenarFinishInteractionClarity", "tolvenarFinishDesktop", "tolvenarFinishMobile", "tolvenarFinishResponsiveness"]) {
        const select = document.getElementById(id);
        select.value = "2";
        select.dispatchEvent(new Event("change", { bubbles: true }));
      }`);
    assert.equal(await textOf("tolvenarFinishReviewState"), "3 limites requises");
    // Each box is seen ticked before the next click scrolls the page, which
    // would move the box from under a click not yet delivered.
    for (const id of ["tolvenarFinishArtifactAck", "tolvenarFinishLimitsAck", "tolvenarFinishScoreAck"]) {
      await click(`#${id}`);
      const ticked = await waitFor(async () => ((await page("return document.getElementById(arguments[0]).checked;", [id])) === true ? true : null), 10_000);
      assert.ok(ticked, id);
    }
    await becomes("tolvenarFinishReviewState", "prête à confirmer", 10_000);
    await click("#recordTolvenarFinishReviewBtn");
    await answerNativeDialog(started.window.display, REVIEW_TITLE, ["Return"], { settleMs: 500 });
    await becomes("statusText", "Finition observée : 2.0/4, hors score objectif", 30_000);
    assert.equal(await textOf("tolvenarFinishReviewState"), "2.0/4 · propriétaire");
    assert.ok((await textOf("tolvenarFinishReviewRun")).endsWith(" · revu"));
    const [review] = JSON.parse(await page("return localStorage.getItem(arguments[0]);", [REVIEWS_KEY]));
    assert.match(review.review_id, /^tvsfr-[0-9a-f]{24}$/);
    assert.equal(review.security.native_confirmation_recorded, true);

    await page(`window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".evidence-ledger-panel");`);
    assert.equal(await page('return document.getElementById("evidenceLedgerSource").value;'), "tolvenar_stack_finish_review_recorded");
    await click("#appendEvidenceBtn");
    await becomes("evidenceLedgerState", "1 preuve · chaîne valide");
    const ledger = readFileSync(join(started.home.env.XDG_DATA_HOME, "fr.kelvanor.localtarvelo", "evidence-ledger-v1.json"), "utf8");
    assert.ok(ledger.includes(review.review_id), "the ledger names the appended review");
  });
});
