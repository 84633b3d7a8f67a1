// The automation hook's flight recorder, regression confirmation,
// recommendation and private test states on the built page in demo mode:
// each runs the demo session through the hook, then what a script reads back
// is what the recorder, the proof engine, the recommendation engine and the
// private test panel make of the canned measurements.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { detachedCallOutcomes, text } from "./support/page-queries.mjs";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();

const HISTORY_KEY = "kelvanor.localTarvelo.benchmarkHistory.v1";
const RECORDER_KEY = "kelvanor.localTarvelo.flightRecorder.v1";

const metricPairs = (comparison) => comparison.metrics.map((metric) => [metric.key, metric.reference, metric.current, metric.status]);
const storedSpeeds = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "[]").map((entry) => entry.estimated_tokens_per_second), HISTORY_KEY);

describe("flight recorder states", () => {
  test("a slower, hotter run is a regression against the saved reference, a retuned copy is not comparable", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyFlightRecorderState());
      assert.equal(record.baseline.active_reference.capture.metrics.generation_tokens_per_second, 37.5);
      assert.equal(record.baseline.comparison.overall, "stable");

      const { comparison } = record.regression;
      assert.equal(comparison.overall, "regression");
      assert.equal(comparison.comparable, true);
      assert.deepEqual(metricPairs(comparison), [
        ["generation_tokens_per_second", 37.5, 26, "regression"],
        ["prompt_tokens_per_second", 200, 130, "regression"],
        ["load_duration_ms", 120, 240, "regression"],
        ["gpu_offload_percent", 100, 60, "regression"],
        ["temperature_c", 48, 66, "regression"],
      ]);
      assert.deepEqual(
        comparison.changed_facts.find((fact) => fact.key === "app_build"),
        { key: "app_build", label: "Build Kelvanor", before: "browser-demo", after: "browser-demo-regression", evidence: "time_bounded_frozen_snapshots" },
      );
      // The GPU probe moved from driver 576.80 to 577.10 between the two runs.
      assert.deepEqual(
        comparison.changed_facts.find((fact) => fact.key === "gpu_driver"),
        { key: "gpu_driver", label: "Pilote GPU", before: "576.80", after: "577.10", evidence: "time_bounded_frozen_snapshots" },
      );
      assert.ok(
        comparison.possible_causes.includes("Le pilote ou le runtime GPU a changé ; c'est une cause possible, pas une causalité démontrée."),
        comparison.possible_causes.join(" | "),
      );
      assert.equal(record.regression.current.binding.benchmark_protocol_v2.binding.ollama_version, "0.31.1-demo");

      assert.equal(record.nonComparable.overall, "not_comparable");
      assert.ok(record.nonComparable.blockers.includes("réglage Autopilot différent"), record.nonComparable.blockers.join(", "));

      // The second reference is the degraded run; restoring brings back the first.
      assert.equal(record.activeAfterSecondReference.history_count, 2);
      assert.equal(record.activeAfterSecondReference.reference.captured_at, record.regression.current.captured_at);
      assert.equal(record.activeAfterSecondReference.comparison.overall, "stable");
      assert.equal(record.activeAfterRestore.reference.id, record.baseline.active_reference.id);
      assert.equal(record.activeAfterRestore.comparison.overall, "regression");
      assert.equal(record.report.flight_recorder.reference.id, record.baseline.active_reference.id);
      assert.equal(record.passportDocument.flight_recorder.comparison.overall, "regression");

      assert.ok(record.markdown.includes("- Génération: 37,5 -> 26 tok/s (-30,7 %, regression)"), record.markdown);
      assert.ok(record.panel.startsWith("Régression locale détectée"), record.panel);
      assert.equal(await text(page, "flightRecorderState"), "Régression locale détectée");
      assert.equal(record.report.benchmark.estimated_tokens_per_second, 26);
      assert.deepEqual(await storedSpeeds(page), [26, 37.5, 28.4]);
      const references = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)).references.length, RECORDER_KEY);
      assert.equal(references, 2);
    });
  });

  test("two low runs confirm the regression, a retuned run suspends it, a run back to normal ends the episode", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyRegressionConfirmationState());
      // The reference is the demo result itself: nothing earlier to compare with.
      assert.equal(record.baselineTrend.reference_available, false);

      const episode = (trend) => [trend.comparison?.overall, trend.episode?.consecutive_regression_runs, trend.episode?.confirmed, trend.episode?.investigation?.status];
      assert.deepEqual(episode(record.first.trend), ["regression", 1, false, "repeat_required"]);
      assert.equal(record.first.decision.status, "regression_to_confirm");
      assert.deepEqual(episode(record.second.trend), ["regression", 2, true, "control_test_ready"]);
      assert.equal(record.second.decision.status, "regression_confirmed");
      assert.equal(record.incompatible.trend.comparison.overall, "not_comparable");
      assert.equal(record.incompatible.decision.status, "comparison_suspended");
      assert.deepEqual(episode(record.recovery.trend).slice(0, 3), ["stable", 0, false]);
      assert.equal(record.recovery.trend.episode.investigation.status, "episode_reset");
      assert.equal(record.recovery.decision.status, "no_change");

      // Run to run, 26 then 25 tok/s is no drop of its own.
      assert.equal(record.rollingComparison.overall, "stable");
      assert.deepEqual(
        [record.first.proof.measurement.tokens_per_second, record.first.proof.producer.build_id, record.second.proof.measurement.tokens_per_second],
        [26, "browser-demo-rc17", 25],
      );
      assert.equal(record.immutableFirstProof, true);
      assert.equal(record.firstProofAfter.measurement.tokens_per_second, 26);
      assert.equal(record.firstDynamicDecisionAfter.status, "regression_to_confirm");

      // Only the first two runs are kept; the second is the current result.
      assert.equal(record.report.benchmark.estimated_tokens_per_second, 25);
      assert.deepEqual(await storedSpeeds(page), [25, 26, 37.5, 28.4]);
      assert.ok(record.panel.includes("Baisse confirmée, achat toujours non justifié"), record.panel);
      assert.ok(record.panel.includes("Débit Ollama API mesuré : 25 tok/s."), record.panel);
      assert.equal(record.passportDocument.flight_recorder.reference.trust, "high");
    });
  });

  test("a chained state called detached from the hook fails at once", async () => {
    await withPage(async (page) => {
      const outcomes = await detachedCallOutcomes(page, ["applyFlightRecorderState", "applyRegressionConfirmationState", "applyRecommendationEngineState", "applyPrivateWorkloadPackState"]);
      for (const [name, outcome] of outcomes) assert.equal(outcome, "TypeError", name);
    });
  });
});

describe("recommendation state", () => {
  test("the right answer wins for the code profile, the flawed code sample loses its usage check", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyRecommendationEngineState());
      assert.equal(record.decision.verdict, "Garder qwen3:latest pour Code");
      assert.equal(record.decision.confidence, "solide");
      assert.deepEqual(
        record.decision.ranked.map((result) => [result.model, result.recommendation_score, result.recommendation_proof.passed_count, result.recommendation_proof.checks.at(-1).passed]),
        [
          ["qwen3:latest", 99, 7, true],
          ["hermes3:8b", 75, 6, false],
        ],
      );
      const engine = record.report.recommendation_engine;
      assert.deepEqual([engine.profile, engine.profile_label, engine.candidate_refs], ["code", "Code", ["qwen3:latest", "hermes3:8b"]]);
      assert.deepEqual(engine.winner.resources, {
        storage_label: "4-6 Go",
        storage_free_gb: 420,
        vram_required_q4_gb: 5,
        machine_vram_gb: 24,
        machine_ram_gb: 64,
        fit: "GPU compatible en Q4 estimé",
      });
      assert.equal(record.report.benchmark.model, "qwen3:latest");
      assert.ok(record.prepare.includes("1. qwen3:latest · 99/100 · 7/7 preuves · 37,5 tok/s · 1880 ms · 4-6 Go"), record.prepare);
      assert.ok(record.markdown.includes("qwen3:latest"), record.markdown);
      assert.ok(record.pdf.includes("qwen3:latest"));
      assert.equal(record.bridge.recommendation_engine?.winner?.model ?? record.bridge.recommendation_engine?.winner, "qwen3:latest");

      // Judged for another machine the run is not offered; the scan keeps its own key.
      assert.equal(record.staleRecommendation, null);
      const after = await page.evaluate((key) => ({
        stored: JSON.parse(localStorage.getItem(key)),
        profile: localStorage.getItem("kelvanor.localTarvelo.usageProfile.v1"),
        report: window.__KELVANOR_TEST__.readiness().recommendation_engine,
      }), "kelvanor.localTarvelo.recommendationRun.v2");
      assert.deepEqual([after.stored.id, after.stored.schema, after.stored.profile], ["recommendation-test-harness", "kelvanor.recommendation_run.v2", "code"]);
      assert.equal(after.profile, "code");
      assert.equal(after.report?.winner?.model, "qwen3:latest");
      assert.deepEqual(await storedSpeeds(page), [37.5, 28.4]);
    });
  });

  test("an unknown profile takes the general-purpose profile and its partial answer", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyRecommendationEngineState("inconnu"));
      assert.deepEqual([record.report.recommendation_engine.profile, record.report.recommendation_engine.profile_label], ["polyvalent", "Polyvalent"]);
      assert.equal(record.decision.verdict, "Garder qwen3:latest pour Polyvalent");
      assert.equal(record.decision.ranked[1].recommendation_proof.checks.at(-1).passed, false);
      assert.equal(await page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.usageProfile.v1")), "polyvalent");
    });
  });
});

describe("private test state", () => {
  test("the private marker is scored but never kept: storage, summary, proof, passport and reports hold digests only", async () => {
    await withPage(async (page) => {
      const { record, storage } = await page.evaluate(async () => {
        const record = await window.__KELVANOR_TEST__.applyPrivateWorkloadPackState();
        return { record, storage: JSON.stringify({ ...localStorage }) };
      });
      assert.ok(record.secretPrompt.includes("DOSSIER-PRIVATE-7788"));
      assert.deepEqual(record.requiredTerms, ["dossier-private-7788", "validation-locale"]);
      assert.ok(record.catalog.some((pack) => pack.key === "custom"));
      assert.deepEqual(
        record.run.results.map((result) => [result.model, result.score, `${result.passed_count}/${result.total_count}`, result.checks.find((check) => check.key === "required_terms").passed]),
        [
          ["qwen3:0.6b", 100, "3/3", true],
          ["hermes3:8b", 40, "2/3", false],
        ],
      );
      assert.deepEqual([record.run.winner.model, record.run.confidence, record.run.id], ["qwen3:0.6b", "élevée", "private-workload-test-harness"]);
      assert.match(record.run.prompt_digest, /^[0-9a-f]{64}$/);
      for (const result of record.run.results) assert.match(result.output_digest, /^[0-9a-f]{64}$/);
      assert.deepEqual(record.stored.map((run) => [run.id, run.prompt_persisted]), [["private-workload-test-harness", false]]);
      assert.equal(record.summary.winner.model, "qwen3:0.6b");
      assert.equal(record.passportVerified, true);
      assert.equal(record.passport.private_workload_pack.winner.model, "qwen3:0.6b");
      assert.equal(record.report.private_workload_pack.prompt_digest, record.run.prompt_digest);
      assert.ok(record.markdown.includes(`SHA-256 ${record.run.prompt_digest}`), record.markdown);
      assert.ok(record.panel.includes("Gagnant : qwen3:0.6b · 100/100"), record.panel);

      // The failure that quoted the instruction and an answer keeps a fixed text.
      assert.deepEqual(
        record.sanitizedFailure.results.map((result) => [result.success, result.error_code, result.error]),
        [[false, "local_execution_failed", "Échec local ; détails bruts non conservés"]],
      );
      const kept = { storage, ...record, secretPrompt: "", requiredTerms: [] };
      for (const [name, value] of Object.entries(kept)) {
        assert.ok(!JSON.stringify(value).toLowerCase().includes("dossier-private-7788"), `${name} holds the private marker`);
      }
    });
  });
});
