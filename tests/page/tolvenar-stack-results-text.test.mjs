// The stack arena's results and the owner's finish review, as pure rules:
// the checks a scoreboard, a compass and a review pass before the page keeps
// them, and the texts where a number or a missing value is easy to misread.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import {
  finishBandLabel,
  finishPanelView,
  finishReviewResult,
  finishRubric,
  restoredFinishReviews,
} from "../../src/app/tolvenar/finish-review-text.js";
import {
  stackClearTrack,
  stackCompassLensText,
  stackCompassResult,
  stackCompassValue,
  stackCompassView,
  stackCostLabel,
  stackScoreboardResult,
  stackScoreboardView,
} from "../../src/app/tolvenar/stack-results-text.js";
import { failureReceipt, finishReview, ownerCompass, ownerScoreboard, runResult } from "../e2e/support/stack-results-fixtures.mjs";

const RUN = runResult(0x10);
const BOARD = ownerScoreboard();

const mutated = (doc, change) => {
  const copy = structuredClone(doc);
  change(copy);
  return copy;
};

describe("scoreboard check", () => {
  test("the scoreboard the backend compiled passes; a row without runs passes whatever its arrangement holds", () => {
    assert.equal(stackScoreboardResult(BOARD), BOARD);
    const empty = mutated(BOARD, (doc) => doc.arrangements.push({ runs_recorded: 0, arrangement: { stages: [{ execution_by_kelvanor: true }] } }));
    assert.notEqual(stackScoreboardResult(empty), null);
  });

  const REFUSED = [
    ["a stage the program claims to have run", (doc) => (doc.arrangements[0].arrangement.stages[0].execution_by_kelvanor = true)],
    ["a blank version", (doc) => (doc.arrangements[1].arrangement.stages[1].version = "  ")],
    ["an arrangement label that is not the row's", (doc) => (doc.arrangements[0].arrangement.label = "autre")],
    ["no stages", (doc) => (doc.arrangements[0].arrangement.stages = [])],
    ["a row of the other track", (doc) => (doc.arrangements[0].task = runResult(0x11, { repair: true }).task)],
    ["a declared winner", (doc) => (doc.claims.single_global_winner_declared = true)],
    ["a family other than the task's", (doc) => (doc.claims.valid_for_task_family = "maintenance_browser_game")],
    ["a short digest", (doc) => (doc.integrity.digest = "ab".repeat(31))],
    ["rows that are not a list", (doc) => (doc.arrangements = {})],
  ];
  for (const [name, change] of REFUSED) test(`refused: ${name}`, () => assert.equal(stackScoreboardResult(mutated(BOARD, change)), null));
});

describe("compass check", () => {
  const COMPASS = ownerCompass();
  test("the compass the backend compiles passes", () => assert.equal(stackCompassResult(COMPASS), COMPASS));

  const REFUSED = [
    ["a purchase advice", (doc) => (doc.anti_fomo.subscription_purchase_recommended = true)],
    ["an unknown status", (doc) => (doc.status = "comparison_ready")],
    ["ties not preserved", (doc) => (doc.claims.ties_preserved = false)],
    ["an embedded scoreboard that is not the one referenced", (doc) => (doc.source_ref.scoreboard_digest = "ee".repeat(32))],
    ["an embedded scoreboard the page refuses", (doc) => (doc.evidence.scoreboard.claims.cross_task_aggregation = true)],
    ["the maintenance scope", (doc) => (doc.scope.task_id = "vodavo-dizu-repair-v1")],
    ["an anti-FOMO flag that is not a boolean", (doc) => (doc.anti_fomo.lower_declared_commitment_passed_objective_gate = "true")],
    ["the finish review read", (doc) => (doc.security.human_finish_review_read = true)],
  ];
  for (const [name, change] of REFUSED) test(`refused: ${name}`, () => assert.equal(stackCompassResult(mutated(COMPASS, change)), null));
});

describe("texts", () => {
  test("cost label: unknown and incomplete costs are never shown as numbers", () => {
    const CASES = [
      [{ monthly_subscription_eur: 20, marginal_cost_complete: true, median_marginal_eur: 0.35 }, "20,00 €/mois · 0,3500 €/run"],
      [{ monthly_subscription_eur: null, marginal_cost_complete: true, known_marginal_components_eur: 0 }, "abonnement inconnu · 0,0000 €/run"],
      [{ monthly_subscription_eur: 9.5, median_marginal_eur: 0.1 }, "9,50 €/mois · coût/run incomplet"],
      [{ monthly_subscription_eur: "20", marginal_cost_complete: true, median_marginal_eur: null }, "abonnement inconnu · coût/run incomplet"],
      [undefined, "abonnement inconnu · coût/run incomplet"],
      [{ monthly_subscription_eur: 1239.9, marginal_cost_complete: true, median_marginal_eur: 0.05 }, "1\u00a0239,90 €/mois · 0,0500 €/run"],
    ];
    for (const [cost, expected] of CASES) assert.equal(stackCostLabel(cost), expected, JSON.stringify(cost));
  });

  test("a scoreboard card writes its percentages in the French form", () => {
    const row = { label: "A", runs_recorded: 3, target_runs: 3, attempts_recorded: 4, quality: { objective_median_percent: 83.3 }, speed: { median_ms: null },
      reliability: { observed_success_rate_percent: 66.67, conclusive_attempts: 3, inconclusive_attempts: 0 }, cost: {} };
    const [card] = stackScoreboardView({ arrangements: [row], pareto: {} }, "vodavo-dizu-v1").cards;
    assert.ok(card.lines.includes("83,3 % objectif"), card.lines.join(" | "));
    assert.equal(card.small, "Fiabilité observée : 66,67 % sur 3 tentative(s) conclusive(s) · 0 inconclusive(s) exclue(s)");
  });

  test("compass values by metric", () => {
    const lens = (metric, value) => ({ status: "available", metric, value });
    const CASES = [
      [lens("observed_success_rate_percent", 80), "80 % observés"],
      [lens("observed_success_rate_percent", 66.67), "66,7 % observés"],
      [lens("observed_success_rate_percent", 0), "0 % observés"],
      [lens("declared_monthly_subscription_eur", 20), "20,00 €/mois déclarés"],
      [lens("median_wall_clock_ms", 3723000), "01:02:03"],
      [lens("median_autonomy_index", 85), "85/100"],
      [lens("monthly_pareto_frontier", null), "frontière non dominée"],
      [{ status: "unavailable", metric: "median_autonomy_index", value: null }, "preuve insuffisante"],
    ];
    for (const [given, expected] of CASES) assert.equal(stackCompassValue(given), expected);
  });

  test("a lens keeps its ties and says why it is unavailable", () => {
    const tied = stackCompassLensText("Plus rapide", {
      status: "available",
      metric: "median_wall_clock_ms",
      value: 60000,
      tie: true,
      arrangements: [{ label: "A", accepted_runs: 5, conclusive_attempts: 6 }, { label: null }],
    });
    assert.deepEqual(tied, { heading: "Plus rapide · 00:01:00", line: "A · Arrangement versionné", small: "5 runs · 6 conclusifs · 0 runs · 0 conclusifs · ex æquo conservés" });
    const missing = stackCompassLensText("Plus autonome", { status: "unavailable", reason: "deux arrangements mensuels requis", arrangements: [] });
    assert.deepEqual(missing, { heading: "Plus autonome · preuve insuffisante", line: "Indisponible", small: "deux arrangements mensuels requis" });
  });

  test("a bounded compass lists its blockers, or asks for two arrangements", () => {
    const bounded = (excluded) => ({ ...ownerCompass(), status: "needs_two_monthly_arrangements", readiness: { eligible_arrangements: 1 }, excluded_arrangements: excluded });
    const view = stackCompassView({ taskId: "vodavo-dizu-greenfield-v1", compass: bounded([{ label: "B", blockers: ["five_accepted_runs_required", "wall_clock_median_missing"] }]) });
    assert.equal(view.badge, "1/2 éligible(s)");
    assert.deepEqual(view.lines, ["B : cinq runs acceptés requis, durée médiane absente"]);
    assert.deepEqual(stackCompassView({ taskId: "vodavo-dizu-greenfield-v1", compass: bounded([]) }).lines, ["Deux arrangements éligibles sont requis."]);
  });

  test("clearing a track keeps the other track and legacy receipts, and names the cleared runs", () => {
    const repair = runResult(0x30, { repair: true });
    const legacy = failureReceipt(0x40, { legacy: true });
    const failed = failureReceipt(0x20);
    const { kept, runIds } = stackClearTrack([legacy, RUN, repair, failed], "vodavo-dizu-greenfield-v1");
    assert.deepEqual(kept, [legacy, repair]);
    assert.deepEqual([...runIds], [RUN.run_id]);
  });
});

describe("finish review", () => {
  const REVIEW = finishReview(RUN, [3, 2, 3, 1, 3], 7);

  test("bands at every boundary, with their labels", () => {
    const CASES = [
      [[1, 1, 1, 1, 0], "not_usable", "inutilisable"],
      [[1, 1, 1, 1, 1], "rough", "très brut"],
      [[2, 2, 2, 2, 1], "rough", "très brut"],
      [[2, 2, 2, 2, 2], "acceptable", "acceptable"],
      [[3, 3, 3, 3, 2], "acceptable", "acceptable"],
      [[3, 3, 3, 3, 3], "polished", "soigné"],
      [[4, 4, 3, 3, 3], "polished", "soigné"],
      [[4, 4, 4, 3, 3], "excellent", "excellent"],
      [[4, 4, 4, 4, 3], "excellent", "excellent"],
    ];
    for (const [axes, band, label] of CASES) {
      const review = finishReview(RUN, axes, 8);
      assert.equal(review.assessment.owner_finish_band, band);
      assert.equal(finishReviewResult(review), review, axes.join());
      assert.equal(finishBandLabel(band), label);
      const wrongBand = mutated(review, (doc) => (doc.assessment.owner_finish_band = band === "rough" ? "acceptable" : "rough"));
      assert.equal(finishReviewResult(wrongBand), null, `${axes.join()} with another band`);
    }
    assert.equal(finishBandLabel("constructor"), "non classé");
    assert.equal(finishPanelView({ review: finishReview(RUN, [4, 4, 4, 4, 3], 9) }).strong, "3.8/4 · excellent");
  });

  const REFUSED = [
    ["an extra top-level member", (doc) => (doc.note = "")],
    ["an extra axis", (doc) => (doc.assessment.axes.sound = 2)],
    ["a missing security member", (doc) => delete doc.security.network_used],
    ["an extra integrity member", (doc) => (doc.integrity.signature = "x")],
    ["a grade of 5", (doc) => (doc.assessment.axes.mobile_finish = 5)],
    ["a grade written as text", (doc) => (doc.assessment.axes.mobile_finish = "1")],
    ["a mean that is not twice the sum", (doc) => (doc.assessment.owner_finish_mean_tenths = 25)],
    ["recorded at 0", (doc) => (doc.recorded_at_ms = 0)],
    ["a short review id", (doc) => (doc.review_id = "tvsfr-0123")],
    ["a task of one track with the other's family", (doc) => (doc.source_ref.task_family = "maintenance_browser_game")],
    ["50 checks of 51", (doc) => (doc.source_ref.objective_checks_passed = 50)],
    ["a 63-digit digest", (doc) => (doc.source_ref.artifact_digest = "a".repeat(63))],
    ["a blind review", (doc) => (doc.assessment.blind_review = true)],
    ["a consequence allowed", (doc) => (doc.consequences.pareto_eligible = true)],
    ["no native confirmation", (doc) => (doc.security.native_confirmation_recorded = false)],
  ];
  test("the backend's review passes, and so does one re-pointed and re-graded", () => {
    const recorded = JSON.parse(readFileSync(new URL("../../desktop/tests/fixtures/evidence/owners/finish_review.json", import.meta.url), "utf8"));
    assert.equal(finishReviewResult(recorded), recorded);
    assert.equal(finishReviewResult(REVIEW), REVIEW);
  });
  for (const [name, change] of REFUSED) test(`refused: ${name}`, () => assert.equal(finishReviewResult(mutated(REVIEW, change)), null));

  test("upper-case digests are accepted", () => {
    const upper = mutated(REVIEW, (doc) => (doc.source_ref.plan_digest = doc.source_ref.plan_digest.toUpperCase()));
    assert.notEqual(finishReviewResult(upper), null);
  });

  test("the rubric needs all five axes as grades", () => {
    const all = { visual_coherence: "0", interaction_clarity: "4", desktop_finish: "2", mobile_finish: "3", perceived_responsiveness: "1" };
    assert.deepEqual(finishRubric(all), { visual_coherence: 0, interaction_clarity: 4, desktop_finish: 2, mobile_finish: 3, perceived_responsiveness: 1 });
    for (const bad of ["", "5", "2.5", " 2"]) assert.equal(finishRubric({ ...all, mobile_finish: bad }), null, JSON.stringify(bad));
  });

  test("restoring keeps the last hundred valid reviews", () => {
    const many = Array.from({ length: 150 }, (_, index) => finishReview(RUN, [2, 2, 2, 2, 2], 100 + index));
    const restored = restoredFinishReviews([...many, { review_id: "tvsfr-x" }, null]);
    assert.equal(restored.length, 100);
    assert.equal(restored[0], many[50]);
    assert.deepEqual(restoredFinishReviews("not a list"), []);
  });
});
