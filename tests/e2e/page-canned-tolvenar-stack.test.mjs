// The automation hook's stack arena and compass states on the built page in
// demo mode: the arena state runs the Tolvenar chain through the hook, then
// draws eight attempts whose scoreboard shows the 75 % and 100 % rates with
// its details closed; the compass state runs the arena state and opens the
// five lenses, the reliability one a tie kept with both arrangements. Called
// detached from the hook, either fails at once and draws nothing. The canned
// documents are never written to the stored attempts or reviews.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { detachedCallOutcomes, text } from "./support/page-queries.mjs";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();

const A = "Kimi conçoit · Grok construit · Claude relit";
const B = "Qwen local conçoit · Codex construit · Qwen vérifie";

const detailsOpen = (page) =>
  page.evaluate(() => ["tolvenarStackArenaDetails", "tolvenarStackCompassDetails"].map((id) => document.getElementById(id).open));
const picker = (page) => page.evaluate(() => document.getElementById("evidenceLedgerSource").value);

describe("called detached", () => {
  test("either state fails at once and the stack arena keeps its empty state", async () => {
    await withPage(async (page) => {
      const outcome = await detachedCallOutcomes(page, ["applyTolvenarStackArenaState", "applyTolvenarStackCompassState"]);
      assert.deepEqual(outcome, [
        ["applyTolvenarStackArenaState", "TypeError"],
        ["applyTolvenarStackCompassState", "TypeError"],
      ]);
      assert.equal(await text(page, "tolvenarStackArenaState"), "app native requise");
      assert.equal(await page.evaluate(() => document.getElementById("tolvenarStackRunsBox").classList.contains("empty")), true);
    });
  });
});

describe("stack arena state", () => {
  test("eight attempts, a conclusive failure lowering the first arrangement to 75 %, the inconclusive one left out of the second's 100 %", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => {
        const { plan, runs, scoreboard, finishReviews, panel, open } = window.__KELVANOR_TEST__.applyTolvenarStackArenaState();
        return { plan, runs, scoreboard, finishReviews, panel, open };
      });
      // The Tolvenar chain ran first: its experiment and sealed suite stay drawn,
      // and the plan points at that suite.
      assert.ok((await text(page, "tolvenarBox")).startsWith("tv-demo-vodavo-dizu"));
      assert.equal(await text(page, "tolvenarVaultState"), "scellée localement");
      assert.equal(record.plan.plan_id, "tvsa-demo-kimi-grok-stack");
      assert.equal(record.plan.hidden_suite_ref.suite_id, "hs-demo-vodavo-dizu");
      assert.match(record.plan.hidden_suite_ref.receipt_digest, /^([0-9a-f])\1{63}$/);
      assert.equal(record.runs.length, 8);
      assert.deepEqual(
        record.scoreboard.arrangements.map((row) => [row.label, row.reliability.observed_success_rate_percent, row.reliability.inconclusive_attempts]),
        [
          [A, 75, 0],
          [B, 100, 1],
        ],
      );
      assert.equal(record.finishReviews[0].source_ref.run_id, "tvsr-demo-6");
      assert.equal(record.open, false);
      assert.deepEqual(await detailsOpen(page), [false, false]);
      assert.equal(await picker(page), "tolvenar_stack_scoreboard_compiled");

      // What the closed details hold once opened: the panel's own words.
      const board = await text(page, "tolvenarStackScoreboardBox");
      assert.match(board, new RegExp(`${A} · Paretoplan [0-9a-f]{14}…[0-9a-f]{8}3/3 runs acceptés · 4 tentative\\(s\\)`));
      // Every row names its plan, and no two rows name the same one.
      const plans = await page.evaluate(() =>
        [...document.querySelectorAll("#tolvenarStackScoreboardBox .tolvenar-stack-row span:first-of-type")].map((node) => node.textContent),
      );
      assert.equal(plans.length, record.scoreboard.arrangements.length);
      assert.ok(plans.every((line) => line.startsWith("plan ")), plans.join(" | "));
      assert.equal(new Set(plans).size, plans.length, plans.join(" | "));
      assert.ok(board.includes("Fiabilité observée : 75 % sur 4 tentative(s) conclusive(s) · 0 inconclusive(s) exclue(s)"), board);
      assert.ok(board.includes("Fiabilité observée : 100 % sur 3 tentative(s) conclusive(s) · 1 inconclusive(s) exclue(s)"), board);
      assert.ok(board.includes("00:16:0820,00 €/mois · 0,0370 €/run"), board);
      assert.equal(await text(page, "tolvenarStackArenaState"), "8 tentatives · construction");
      assert.equal(await text(page, "tolvenarStackTimer"), "00:12:22");
      assert.ok((await text(page, "tolvenarStackPlanBox")).includes("3 runs visés · holdout scellé · kit exporté"));
      assert.equal(await text(page, "tolvenarFinishReviewState"), "3.2/4 · propriétaire");
      assert.equal(await text(page, "tolvenarStackCompassState"), "0/2 arrangement(s) mensuel(s)");
      assert.ok(record.panel.includes("Échec attribuable · contrôles de jeu visibles échoués"), record.panel);
      assert.ok(record.panel.includes("Inconclusif · préflight navigateur indisponible"), record.panel);
      const form = await page.evaluate(() =>
        ["tolvenarStackLabel", "tolvenarStackMonthlyCost", "tolvenarStackPermissionClicks", "tolvenarStackQuotaUnit"].map((id) => document.getElementById(id).value),
      );
      assert.deepEqual(form, [A, "60", "4", "unknown"]);
      // Canned attempts and reviews live in the panels' memory, never in the stored lists.
      const stored = await page.evaluate(() =>
        ["kelvanor.localTarvelo.tolvenarStackRuns.v1", "kelvanor.localTarvelo.tolvenarStackFinishReviews.v1"].map((key) => localStorage.getItem(key)),
      );
      assert.deepEqual(stored, [null, null]);
    });
  });
});

describe("stack compass state", () => {
  test("the reliability lens keeps both arrangements as a tie, the three others name one each, and the details open", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyTolvenarStackCompassState());
      const lenses = record.compass.lenses;
      const CASES = [
        ["minimum_declared_monthly_commitment", [B], false],
        ["fastest_wall_clock", [A], false],
        ["highest_autonomy", [B], false],
        ["highest_observed_reliability", [A, B], true],
      ];
      for (const [name, labels, tie] of CASES) {
        assert.deepEqual(
          lenses[name].arrangements.map((entry) => entry.label),
          labels,
          name,
        );
        assert.equal(lenses[name].tie, tie, name);
      }
      assert.equal(lenses.pareto_shortlist.arrangements.length, 2);
      assert.equal(record.compass.source_ref.scoreboard_digest, record.scoreboard.integrity.digest);
      assert.deepEqual(
        record.scoreboard.arrangements.map((row) => [row.runs_recorded, row.reliability.observed_success_rate_percent]),
        [
          [5, 100],
          [5, 100],
        ],
      );
      assert.equal(record.evidenceSource, "tolvenar_stack_compass_compiled");
      assert.equal(await picker(page), "tolvenar_stack_compass_compiled");
      assert.deepEqual(await detailsOpen(page), [true, true]);

      assert.equal(await text(page, "tolvenarStackCompassState"), "2 arrangements · 5 lectures");
      for (const line of [
        `Engagement mensuel minimal · 20,00 €/mois déclarés${B}`,
        `Plus rapide · 00:12:22${A}`,
        `Plus autonome · 100/100${B}`,
        `Plus fiable observé · 100 % observés${A} · ${B}`,
        "ex æquo conservés",
        "Signal anti-FOMO : un engagement mensuel plus bas a franchi le même seuil objectif 51/51",
      ]) {
        assert.ok(record.panel.includes(line), `${line}\n${record.panel}`);
      }
      assert.ok((await text(page, "tolvenarStackScoreboardBox")).includes("5/5 runs acceptés · 5 tentative(s)"));
    });
  });
});
