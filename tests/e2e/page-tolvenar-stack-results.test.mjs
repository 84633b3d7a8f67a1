// The stack arena's results view and the owner's finish review on the built
// page. Attempts and reviews are placed in page storage before the page
// starts, the way a previous session left them; a recording fake of the
// shell's page API answers the scoreboard, the compass and the review.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { calls, disabled, text, waitForText } from "./support/page-queries.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { failureReceipt, finishReview, ownerCompass, ownerScoreboard, runResult } from "./support/stack-results-fixtures.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const RUNS_KEY = "kelvanor.localTarvelo.tolvenarStackRuns.v1";
const REVIEWS_KEY = "kelvanor.localTarvelo.tolvenarStackFinishReviews.v1";

const RUN = runResult(0x10, { label: "Kimi conçoit · Grok construit" });
const FAILED = failureReceipt(0x20);
const INCONCLUSIVE = failureReceipt(0x21, { status: "inconclusive_evaluation_failure", stage: "browser_preflight", reason: "browser_preflight_unavailable" });
const REPAIR_RUN = runResult(0x30, { repair: true });
const LEGACY = failureReceipt(0x40, { legacy: true });
const STORED = [LEGACY, RUN, REPAIR_RUN, FAILED, INCONCLUSIVE];

// The backend's scoreboard, with a rate of 66.67 and a row whose costs are
// unknown, the values the page could misread.
const BOARD = ownerScoreboard();
BOARD.arrangements[1].reliability.observed_success_rate_percent = 66.67;
BOARD.arrangements[2].cost = { ...BOARD.arrangements[2].cost, monthly_subscription_eur: null, marginal_cost_complete: false };
const [CLAUDE, KIMI, QWEN] = BOARD.arrangements.map((row) => row.label);

// The backend's compass, its observed reliability read as 80 or 66.67.
function compassAt(reliability) {
  const doc = ownerCompass();
  doc.lenses.highest_observed_reliability.value = reliability;
  return doc;
}

async function openPage({ answers, runs = STORED, reviews = [] } = {}) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.addInitScript(
    ([runsKey, reviewsKey, storedRuns, storedReviews]) => {
      if (sessionStorage.getItem("seeded")) return;
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem(runsKey, JSON.stringify(storedRuns));
      localStorage.setItem(reviewsKey, JSON.stringify(storedReviews));
    },
    [RUNS_KEY, REVIEWS_KEY, runs, reviews],
  );
  if (answers) await page.addInitScript(fakeShell, { scan: testScan([]), answers });
  await page.goto(server.url, { waitUntil: "load" });
  await page.evaluate(() => {
    window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".tolvenar-panel");
    document.getElementById("tolvenarStackArenaDetails").open = true;
    document.getElementById("tolvenarStackCompassDetails").open = true;
  });
  return { page, errors };
}

const attemptTexts = (page) =>
  page.evaluate(() => [...document.querySelectorAll("#tolvenarStackRunsBox .tolvenar-stack-attempt")].map((node) => [node.className, node.textContent]));
const storedList = (page, key) => page.evaluate((wanted) => JSON.parse(localStorage.getItem(wanted)), key);
const lensTexts = (page) =>
  page.evaluate(() => Object.fromEntries([...document.querySelectorAll("#tolvenarStackCompassBox [data-axis]")].map((node) => [node.dataset.axis, node.textContent])));

const boardAnswers = {
  compile_tolvenar_stack_scoreboard: `() => window.__boardReply ?? ${JSON.stringify(BOARD)}`,
  compile_tolvenar_stack_compass: `() => window.__compassReply ?? ${JSON.stringify(compassAt(80))}`,
};

describe("attempts, scoreboard and compass", () => {
  test("start-up compiles the track's attempts and draws them with their failure and cost labels", async () => {
    const { page, errors } = await openPage({ answers: boardAnswers });
    try {
      await page.waitForFunction(() => document.querySelectorAll("#tolvenarStackScoreboardBox .tolvenar-stack-row").length === 3);
      const [call] = await calls(page, "compile_tolvenar_stack_scoreboard");
      assert.equal(call.args.request.schema, "kelvanor.tolvenar_stack_scoreboard_request.v2");
      assert.deepEqual(
        call.args.request.runs.map((doc) => doc.run_id ?? doc.attempt_id),
        [RUN.run_id, FAILED.attempt_id, INCONCLUSIVE.attempt_id],
        "only the construction track's attempts, in stored order",
      );

      const entries = await attemptTexts(page);
      assert.deepEqual(
        entries.map(([kind]) => kind.replace("tolvenar-stack-attempt ", "")),
        ["inconclusive", "failed", "accepted"],
      );
      assert.match(entries[0][1], /Inconclusif · préflight navigateur indisponible/);
      assert.match(entries[1][1], /Échec attribuable · contrôles statiques refusés/);
      assert.match(entries[2][1], /Accepté · 51\/51 checks00:30:002 correction\(s\)abonnement inconnu · coût\/run incomplet$/);

      const board = await text(page, "tolvenarStackScoreboardBox");
      assert.match(board, /^Construction depuis le squelette · famille jeu navigateur neuf · aucune agrégation entre pistes\./);
      const cards = await page.evaluate(() => [...document.querySelectorAll("#tolvenarStackScoreboardBox .tolvenar-stack-row")].map((node) => node.textContent));
      assert.equal(cards[0], `${CLAUDE}plan cdab452d8f8783…68ef0ee25/3 runs acceptés · 6 tentative(s)100 % objectif00:31:0020,00 €/mois · 0,4000 €/runFiabilité observée : 100 % sur 5 tentative(s) conclusive(s) · 1 inconclusive(s) exclue(s)`);
      assert.match(cards[1], new RegExp(`^${KIMI} · Paretoplan 9eb5c7a479ca6a…291adbaa5/3 runs[^]*Fiabilité observée : 66,67 % sur 6 tentative\\(s\\) conclusive\\(s\\)`));
      assert.match(cards[2], new RegExp(`^${QWEN} · Pareto[^]*abonnement inconnu · coût/run incomplet`));
      assert.match(board, /Frontière exploratoire : 3 arrangement\(s\) éligible\(s\), dimensions qualité objective, durée réelle, aide humaine, abonnement mensuel, coût marginal observé\./);
      assert.equal(await text(page, "tolvenarStackCompassState"), "3/2 arrangement(s) mensuel(s)");
      for (const id of ["copyTolvenarStackRunBtn", "copyTolvenarStackScoreboardBtn", "clearTolvenarStackRunsBtn", "compileTolvenarStackCompassBtn"]) {
        assert.equal(await disabled(page, id), false, id);
      }
      assert.equal(await disabled(page, "copyTolvenarStackCompassBtn"), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the compass draws five separate readings; ties are kept and rates read 80 and 66,7", async () => {
    const { page, errors } = await openPage({ answers: boardAnswers });
    try {
      await page.waitForFunction(() => !document.getElementById("compileTolvenarStackCompassBtn").disabled);
      await page.click("#compileTolvenarStackCompassBtn");
      await waitForText(page, "tolvenarStackCompassState", "3 arrangements · 5 lectures");
      const [call] = await calls(page, "compile_tolvenar_stack_compass");
      assert.deepEqual(call.args.request, { schema: "kelvanor.tolvenar_stack_compass_request.v1", scoreboard: BOARD });
      let lenses = await lensTexts(page);
      assert.deepEqual(Object.keys(lenses), ["fixed_commitment", "speed", "autonomy", "reliability", "trade_off"]);
      assert.equal(lenses.fixed_commitment, `Engagement mensuel minimal · 0,00 €/mois déclarés${QWEN}5 runs · 5 conclusifs`);
      assert.equal(lenses.speed, `Plus rapide · 00:30:00${KIMI}5 runs · 6 conclusifs`);
      assert.equal(lenses.autonomy, `Plus autonome · 70/100${CLAUDE} · ${KIMI} · ${QWEN}5 runs · 5 conclusifs · 5 runs · 6 conclusifs · 5 runs · 5 conclusifs · ex æquo conservés`);
      assert.equal(lenses.reliability, `Plus fiable observé · 80 % observés${CLAUDE} · ${QWEN}5 runs · 5 conclusifs · 5 runs · 5 conclusifs · ex æquo conservés`);
      assert.match(lenses.trade_off, /^Compromis Pareto · frontière non dominée/);
      const box = await text(page, "tolvenarStackCompassBox");
      assert.match(box, /Signal anti-FOMO : un engagement mensuel plus bas a franchi le même seuil objectif 51\/51/);
      assert.match(box, new RegExp(`Versions évaluées : ${CLAUDE} : Claude 4\\.5 → Qwen 3 · `));
      assert.equal(await text(page, "statusText"), "Boussole compilée : cinq lectures séparées, aucun gagnant global");
      assert.equal(await page.evaluate(() => document.getElementById("evidenceLedgerSource").value), "tolvenar_stack_compass_compiled");

      await page.evaluate((reply) => {
        window.__compassReply = reply;
      }, compassAt(66.67));
      await page.click("#compileTolvenarStackCompassBtn");
      await page.waitForFunction(() => document.querySelector('#tolvenarStackCompassBox [data-axis="reliability"]')?.textContent.includes("66,7 % observés"));
      lenses = await lensTexts(page);
      assert.match(lenses.reliability, /^Plus fiable observé · 66,7 % observés/);

      // The three copies write the documents as shown, indented, with a final line feed.
      await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
      const COPIES = [
        ["copyTolvenarStackCompassBtn", "Boussole Tolvenar copiée", compassAt(66.67)],
        ["copyTolvenarStackScoreboardBtn", "Tableau exploratoire Tolvenar copié", BOARD],
        ["copyTolvenarStackRunBtn", "Dernier reçu Tolvenar copié", INCONCLUSIVE],
      ];
      for (const [id, done, doc] of COPIES) {
        await page.click(`#${id}`);
        await waitForText(page, "statusText", done);
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${JSON.stringify(doc, null, 2)}\n`, id);
      }

      // A compass that recommends a purchase is refused; the scoreboard stays.
      const tampered = compassAt(80);
      tampered.anti_fomo.subscription_purchase_recommended = true;
      await page.evaluate((reply) => {
        window.__compassReply = reply;
      }, tampered);
      await page.click("#compileTolvenarStackCompassBtn");
      await waitForText(page, "tolvenarStackCompassState", "boussole refusée");
      assert.equal(await text(page, "tolvenarStackCompassBox"), "Boussole Tolvenar non conforme");
      assert.equal(await text(page, "statusText"), "Boussole Tolvenar : Boussole Tolvenar non conforme");
      assert.equal(await disabled(page, "copyTolvenarStackScoreboardBtn"), false);
      assert.equal(await disabled(page, "copyTolvenarStackCompassBtn"), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a scoreboard whose stage claims the program ran it is refused and clears the compass", async () => {
    const forged = structuredClone(BOARD);
    forged.arrangements[1].arrangement.stages[0].execution_by_kelvanor = true;
    const { page, errors } = await openPage({ answers: { ...boardAnswers, compile_tolvenar_stack_scoreboard: `() => (${JSON.stringify(forged)})` } });
    try {
      await waitForText(page, "statusText", "Tableau Stack Arena : tableau Stack Arena non conforme");
      assert.equal(await text(page, "tolvenarStackArenaState"), "action refusée");
      assert.match(await text(page, "tolvenarStackScoreboardBox"), /^Le tableau construction apparaîtra/);
      assert.equal(await text(page, "tolvenarStackCompassState"), "0/2 arrangement(s) mensuel(s)");
      assert.equal(await disabled(page, "compileTolvenarStackCompassBtn"), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the maintenance track reserves the compass and drops the scoreboard", async () => {
    const { page, errors } = await openPage({ answers: boardAnswers });
    try {
      await page.waitForFunction(() => document.querySelectorAll("#tolvenarStackScoreboardBox .tolvenar-stack-row").length === 3);
      await page.selectOption("#tolvenarStackTask", "vodavo-dizu-repair-v1");
      assert.equal(await text(page, "tolvenarStackCompassState"), "réservée à la construction");
      assert.equal(await disabled(page, "compileTolvenarStackCompassBtn"), true);
      assert.match(await text(page, "tolvenarStackScoreboardBox"), /^Le tableau maintenance apparaîtra/);
      assert.equal((await attemptTexts(page)).length, 1);
      assert.equal((await calls(page, "compile_tolvenar_stack_compass")).length, 0);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("clearing a track", () => {
  const otherReview = finishReview(REPAIR_RUN, [2, 2, 2, 2, 2], 2);
  const clearedReview = finishReview(RUN, [3, 3, 3, 3, 3], 1);

  test("declining changes nothing; accepting keeps the other track, legacy receipts and their reviews", async () => {
    const { page, errors } = await openPage({ answers: boardAnswers, reviews: [clearedReview, otherReview] });
    try {
      await page.waitForFunction(() => !document.getElementById("clearTolvenarStackRunsBtn").disabled);
      const questions = [];
      let accept = false;
      page.on("dialog", (dialog) => {
        questions.push(dialog.message());
        return accept ? dialog.accept() : dialog.dismiss();
      });
      await page.click("#clearTolvenarStackRunsBtn");
      assert.deepEqual(questions, [
        "Effacer les reçus locaux de la piste « Construction depuis le squelette » et leurs revues de finition ? Les autres pistes et les entrées déjà ajoutées à Evidence Ledger seront conservées.",
      ]);
      assert.equal((await storedList(page, RUNS_KEY)).length, STORED.length);
      assert.equal((await attemptTexts(page)).length, 3);

      accept = true;
      await page.click("#clearTolvenarStackRunsBtn");
      await waitForText(page, "statusText", "Tentatives de construction effacées");
      assert.deepEqual(await storedList(page, RUNS_KEY), [LEGACY, REPAIR_RUN]);
      assert.deepEqual(await storedList(page, REVIEWS_KEY), [otherReview]);
      assert.equal(
        await text(page, "tolvenarStackRunsBox"),
        "Aucune tentative de construction importée. Kelvanor ne pilote aucun abonnement et n'invente ni durée, ni quota, ni coût. 1 ancien(s) reçu(s) sans identité de piste restent archivés et exclus des tableaux RC23.",
      );
      assert.match(await text(page, "tolvenarStackScoreboardBox"), /^Le tableau construction apparaîtra/);
      assert.equal(await text(page, "tolvenarStackCompassState"), "0/2 arrangement(s) mensuel(s)");
      for (const id of ["copyTolvenarStackRunBtn", "copyTolvenarStackScoreboardBtn", "clearTolvenarStackRunsBtn"]) assert.equal(await disabled(page, id), true, id);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("finish review", () => {
  // 150 valid reviews of other runs, then one with a malformed id; the
  // stored run's own review sits among the first fifty, which are dropped.
  const others = Array.from({ length: 150 }, (_, index) => finishReview(runResult(0x50 + (index % 100)), [1, 1, 1, 1, 1], 100 + index));
  others[10] = finishReview(RUN, [4, 4, 4, 4, 4], 10);
  const broken = { ...finishReview(RUN, [4, 4, 4, 4, 4], 11), review_id: "tvsfr-short" };
  const recorded = finishReview(RUN, [2, 2, 2, 2, 2], 5000);

  test("kept reviews are cut to the last 100; the form records a review that the page then shows", async () => {
    const { page, errors } = await openPage({
      answers: { ...boardAnswers, record_tolvenar_stack_finish_review: `() => (${JSON.stringify(recorded)})` },
      reviews: [...others, broken],
    });
    try {
      await page.waitForFunction(() => !document.getElementById("tolvenarFinishReviewDetails").hidden);
      await page.evaluate(() => {
        document.getElementById("tolvenarFinishReviewDetails").open = true;
      });
      assert.equal(await text(page, "tolvenarFinishReviewRun"), `Kimi conçoit · Grok construit · ${RUN.run_id.slice(-8)}`);
      assert.equal(await text(page, "tolvenarFinishReviewState"), "5 axes requis");
      assert.equal(await disabled(page, "recordTolvenarFinishReviewBtn"), true);

      for (const id of ["tolvenarFinishVisualCoherence", "tolvenarFinishInteractionClarity", "tolvenarFinishDesktop", "tolvenarFinishMobile"]) {
        await page.selectOption(`#${id}`, "2");
      }
      await page.check("#tolvenarFinishArtifactAck");
      await page.check("#tolvenarFinishLimitsAck");
      await page.check("#tolvenarFinishScoreAck");
      assert.equal(await text(page, "tolvenarFinishReviewState"), "5 axes requis", "one axis is still on Non noté");
      assert.equal(await disabled(page, "recordTolvenarFinishReviewBtn"), true);
      await page.selectOption("#tolvenarFinishResponsiveness", "2");
      assert.equal(await text(page, "tolvenarFinishReviewState"), "prête à confirmer");

      await page.click("#recordTolvenarFinishReviewBtn");
      await waitForText(page, "statusText", "Finition observée : 2.0/4, hors score objectif");
      const [call] = await calls(page, "record_tolvenar_stack_finish_review");
      assert.deepEqual(call.args.request.rubric, { visual_coherence: 2, interaction_clarity: 2, desktop_finish: 2, mobile_finish: 2, perceived_responsiveness: 2 });
      assert.equal(call.args.request.run_result.run_id, RUN.run_id);
      assert.equal(await text(page, "tolvenarFinishReviewState"), "2.0/4 · propriétaire");
      assert.match(await text(page, "tolvenarFinishReviewBox"), /^2\.0\/4 · acceptable/);
      assert.match(await text(page, "tolvenarFinishReviewRun"), / · revu$/);
      assert.equal(await disabled(page, "recordTolvenarFinishReviewBtn"), true);
      assert.equal(await disabled(page, "tolvenarFinishMobile"), true);

      const kept = await storedList(page, REVIEWS_KEY);
      assert.equal(kept.length, 100);
      assert.deepEqual(kept.at(-1), recorded);
      assert.equal(kept[0].review_id, others[51].review_id, "the restored hundred were the last valid ones, the new one pushed out the oldest");
      assert.equal(await page.evaluate(() => document.getElementById("evidenceLedgerSource").value), "tolvenar_stack_finish_review_recorded");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a receipt the page does not accept stores nothing and says so", async () => {
    const wrong = { ...recorded, assessment: { ...recorded.assessment, owner_finish_mean_tenths: 21 } };
    const { page, errors } = await openPage({ answers: { ...boardAnswers, record_tolvenar_stack_finish_review: `() => (${JSON.stringify(wrong)})` } });
    try {
      await page.waitForFunction(() => !document.getElementById("tolvenarFinishReviewDetails").hidden);
      await page.evaluate(() => {
        document.getElementById("tolvenarFinishReviewDetails").open = true;
      });
      for (const id of ["tolvenarFinishVisualCoherence", "tolvenarFinishInteractionClarity", "tolvenarFinishDesktop", "tolvenarFinishMobile", "tolvenarFinishResponsiveness"]) {
        await page.selectOption(`#${id}`, "2");
      }
      for (const id of ["tolvenarFinishArtifactAck", "tolvenarFinishLimitsAck", "tolvenarFinishScoreAck"]) await page.check(`#${id}`);
      await page.click("#recordTolvenarFinishReviewBtn");
      await waitForText(page, "statusText", "Finition Tolvenar : reçu natif de finition non conforme");
      assert.equal(await text(page, "tolvenarFinishReviewState"), "revue refusée");
      assert.equal(await text(page, "tolvenarFinishReviewBox"), "Aucun reçu crééreçu natif de finition non conforme");
      assert.deepEqual(await storedList(page, REVIEWS_KEY), []);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("browser demo", () => {
  test("attempts are drawn, but nothing compiles or records", async () => {
    const { page, errors } = await openPage({ reviews: [] });
    try {
      assert.equal((await attemptTexts(page)).length, 3);
      assert.match(await text(page, "tolvenarStackScoreboardBox"), /^Le tableau construction apparaîtra/);
      assert.equal(await text(page, "tolvenarStackCompassState"), "0/2 arrangement(s) mensuel(s)");
      assert.equal(await text(page, "tolvenarStackCompassBox"), "Tableau requisLa Boussole lit uniquement un tableau Tolvenar local valide.");
      assert.equal(await disabled(page, "compileTolvenarStackCompassBtn"), true);
      for (const id of ["tolvenarFinishVisualCoherence", "tolvenarFinishInteractionClarity", "tolvenarFinishDesktop", "tolvenarFinishMobile", "tolvenarFinishResponsiveness"]) {
        await page.evaluate((wanted) => {
          const select = document.getElementById(wanted);
          select.value = "3";
          select.dispatchEvent(new Event("change"));
        }, id);
      }
      for (const id of ["tolvenarFinishArtifactAck", "tolvenarFinishLimitsAck", "tolvenarFinishScoreAck"]) {
        await page.evaluate((wanted) => {
          document.getElementById(wanted).checked = true;
          document.getElementById(wanted).dispatchEvent(new Event("change"));
        }, id);
      }
      assert.equal(await text(page, "tolvenarFinishReviewState"), "prête à confirmer");
      assert.equal(await disabled(page, "recordTolvenarFinishReviewBtn"), true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
