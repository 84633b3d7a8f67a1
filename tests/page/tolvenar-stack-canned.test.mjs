// The hook's canned stack arena and compass documents: each passes the
// page's own check of its kind (a canned document the panel would refuse
// shows nothing), and the rates, medians and lenses follow from the
// attempts the way the backend derives them.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { finishReviewResult, finishReviewSourceRun } from "../../src/app/tolvenar/finish-review-text.js";
import { cannedStackArena, cannedStackCompass } from "../../src/app/automation/tolvenar-stack-canned.js";
import { stackExportResult, stackPlanResult } from "../../src/app/tolvenar/stack-arena-text.js";
import { stackCompassResult, stackScoreboardResult } from "../../src/app/tolvenar/stack-results-text.js";
import { stackAttemptResult, stackRunResult } from "../../src/app/tolvenar/stack-runs-text.js";

const arena = cannedStackArena();
const rowOf = (board, label) => board.arrangements.find((row) => row.label.startsWith(label));

describe("stack arena documents", () => {
  test("every document passes the check the panel applies before drawing it", () => {
    assert.equal(stackPlanResult(arena.plan), arena.plan);
    assert.equal(stackExportResult(arena.exported, arena.plan), arena.exported);
    for (const attempt of arena.runs) assert.equal(stackAttemptResult(attempt), attempt, attempt.run_id ?? attempt.attempt_id);
    assert.equal(stackScoreboardResult(arena.scoreboard), arena.scoreboard);
    const [review] = arena.finishReviews;
    assert.equal(finishReviewResult(review), review);
    assert.equal(finishReviewSourceRun(review, arena.runs)?.run_id, "tvsr-demo-6");
  });

  test("attempts in import order, the accepted ones with 51/51 and their autonomy index", () => {
    const ids = arena.runs.map((doc) => doc.run_id ?? doc.attempt_id);
    assert.deepEqual(ids, ["tvsr-demo-1", "tvsr-demo-2", "tvsr-demo-3", "tvsf-demo-7", "tvsr-demo-4", "tvsr-demo-5", "tvsr-demo-6", "tvsf-demo-8"]);
    const indexes = arena.runs.filter((doc) => stackRunResult(doc)).map((doc) => doc.autonomy.exploratory_index);
    assert.deepEqual(indexes, [85, 85, 70, 100, 100, 100]);
  });

  test("a conclusive failure lowers the success rate, an inconclusive one is left out", () => {
    const CASES = [
      // label, attempts, runs, conclusive attempts, inconclusive, rate, median s, spread s
      ["Kimi", 4, 3, 4, 0, 75, 742, 66],
      ["Qwen", 4, 3, 3, 1, 100, 968, 71],
    ];
    for (const [label, attempts, runs, conclusive, inconclusive, rate, medianS, spreadS] of CASES) {
      const row = rowOf(arena.scoreboard, label);
      assert.equal(row.attempts_recorded, attempts, label);
      assert.equal(row.runs_recorded, runs, label);
      assert.equal(row.reliability.conclusive_attempts, conclusive, label);
      assert.equal(row.reliability.inconclusive_attempts, inconclusive, label);
      assert.equal(row.reliability.observed_success_rate_percent, rate, label);
      assert.equal(row.speed.median_ms, medianS * 1000, label);
      assert.equal(row.speed.spread_ms, spreadS * 1000, label);
      assert.equal(row.arcade_ready && !row.monthly_compass_ready, true, label);
    }
  });

  test("costs: the subscription lane's run cost stays open, the hybrid lane's median is 0.037 €", () => {
    assert.equal(rowOf(arena.scoreboard, "Kimi").cost.median_marginal_eur, null);
    assert.equal(rowOf(arena.scoreboard, "Qwen").cost.median_marginal_eur, 0.037);
    // Without its energy reading the hybrid lane's failed attempt has no known cost either.
    const failed = arena.runs.find((doc) => doc.attempt_id === "tvsf-demo-8");
    assert.equal(failed.cost.marginal_cost_complete, false);
    assert.deepEqual(failed.cost.unknown_components, ["local_energy"]);
    assert.equal(arena.scoreboard.pareto.cost_included, false);
    assert.equal(arena.scoreboard.pareto.frontier_plan_digests.length, 2);
    assert.equal(arena.scoreboard.minimal_sufficient_subscription.monthly_subscription_eur, 20);
  });
});

describe("compass", () => {
  const before = structuredClone(arena.scoreboard);
  const { scoreboard, compass } = cannedStackCompass(arena.scoreboard);

  test("the monthly copy passes the check, the compass points at it, the arena's scoreboard is left as it was", () => {
    assert.equal(stackScoreboardResult(scoreboard), scoreboard);
    assert.equal(stackCompassResult(compass), compass);
    assert.equal(compass.source_ref.scoreboard_digest, scoreboard.integrity.digest);
    assert.notEqual(scoreboard.integrity.digest, arena.scoreboard.integrity.digest);
    assert.deepEqual(arena.scoreboard, before);
    assert.deepEqual(
      scoreboard.arrangements.map((row) => [row.runs_recorded, row.reliability.observed_success_rate_percent, row.monthly_compass_ready]),
      [
        [5, 100, true],
        [5, 100, true],
      ],
    );
  });

  test("reliability is a tie kept with both, the three other lenses each name one arrangement", () => {
    const CASES = [
      ["minimum_declared_monthly_commitment", ["Qwen"], 20],
      ["fastest_wall_clock", ["Kimi"], 742000],
      ["highest_autonomy", ["Qwen"], 100],
      ["highest_observed_reliability", ["Kimi", "Qwen"], 100],
    ];
    for (const [name, winners, value] of CASES) {
      const lens = compass.lenses[name];
      assert.deepEqual(
        lens.arrangements.map((entry) => entry.label.split(" ")[0]),
        winners,
        name,
      );
      assert.equal(lens.tie, winners.length > 1, name);
      assert.equal(lens.value, value, name);
    }
    assert.equal(compass.lenses.pareto_shortlist.arrangements.length, 2);
    assert.equal(compass.lenses.pareto_shortlist.monthly_cost_included, true);
    assert.equal(compass.lenses.pareto_shortlist.marginal_cost_included, false);
  });

  test("the lower commitment passed the gate, the dearer one is not shown necessary, and nothing is advised", () => {
    assert.equal(compass.status, "monthly_compass_ready");
    assert.equal(compass.anti_fomo.lower_declared_commitment_passed_objective_gate, true);
    assert.equal(compass.anti_fomo.more_expensive_not_proven_necessary_for_objective_pass, true);
    assert.equal(compass.anti_fomo.subscription_purchase_recommended, false);
    assert.equal(compass.claims.single_global_winner_declared, false);
  });
});
