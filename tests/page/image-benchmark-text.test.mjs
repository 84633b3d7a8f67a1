// The benchmark block's pure rules: the plan summary, the labels and the
// views of a block without a stored run.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import {
  demoImageBenchmarkPlan,
  demoImageBenchmarkRun,
  imageBenchmarkRunEvidence,
  imageBenchmarkCancelState,
  imageBenchmarkDurationLabel,
  imageBenchmarkPlanSummary,
  imageBenchmarkPlanView,
  imageBenchmarkRunSummary,
  imageBenchmarkRunView,
  imageBenchmarkStatusLabel,
  isActiveRunStatus,
} from "../../src/app/image/image-benchmark-text.js";

describe("labels", () => {
  test("durations: milliseconds, then seconds with a decimal comma", () => {
    const cases = [
      [8420, "8,42 s"],
      [12345, "12,3 s"],
      [999.6, "1000 ms"],
      [640, "640 ms"],
      [null, "non mesuré"],
      ["x", "non mesuré"],
      [-5, "non mesuré"],
    ];
    for (const [ms, label] of cases) assert.equal(imageBenchmarkDurationLabel(ms), label, String(ms));
  });

  test("status badge", () => {
    assert.equal(imageBenchmarkStatusLabel("queue_busy"), "file occupée");
    assert.equal(imageBenchmarkStatusLabel("completed"), "mesuré");
    assert.equal(imageBenchmarkStatusLabel("toString"), "non préparé");
  });
});

describe("plan summary", () => {
  test("only items with an id and a 64-digit digest, at most 128", () => {
    const plan = demoImageBenchmarkPlan(8188, null);
    plan.checkpoints.items = [
      ...Array.from({ length: 130 }, (_, i) => ({ id: `m${i}`, id_sha256: "c".repeat(64) })),
    ];
    plan.checkpoints.items.unshift({ id: "bad", id_sha256: "C".repeat(64) }, { id_sha256: "d".repeat(64) });
    delete plan.checkpoints.returned_count;
    plan.queue.remaining = -4;
    const summary = imageBenchmarkPlanSummary(plan);
    assert.equal(summary.checkpoints.items.length, 126);
    assert.equal(summary.checkpoints.items[0].label, "m0");
    assert.equal(summary.checkpoints.returned_count, 126);
    assert.equal(summary.queue.remaining, 0);
    assert.equal(Object.keys(summary.boundaries).length, 14);
    assert.equal(imageBenchmarkPlanSummary({ schema_version: "x" }), null);
  });
});

describe("views without a run", () => {
  test("locked, then waiting for its preflight", () => {
    const locked = imageBenchmarkPlanView({ probeDetected: false, plan: null, error: "", selection: "" });
    assert.equal(locked.headline, "Benchmark standard verrouillé");
    assert.equal(locked.badge, "runtime requis");
    const waiting = imageBenchmarkPlanView({ probeDetected: true, plan: null, error: "", selection: "" });
    assert.equal(waiting.headline, "Runtime prêt pour le préflight");
    assert.deepEqual(waiting.options, [["", "Liste non lue"]]);
  });

  test("a ready plan keeps a still-offered selection", () => {
    const plan = imageBenchmarkPlanSummary(demoImageBenchmarkPlan(8188, null));
    const view = imageBenchmarkPlanView({ probeDetected: true, plan, error: "", selection: "sdxl-demo.safetensors" });
    assert.equal(view.className, "image-benchmark-box is-ready");
    assert.equal(view.selected, "sdxl-demo.safetensors");
    assert.equal(view.startDisabled, false);
    assert.deepEqual(view.facts[2], ["File", "vide"]);
    assert.equal(imageBenchmarkPlanView({ probeDetected: true, plan, error: "", selection: "gone" }).selected, "sd15-demo.safetensors");
  });

  test("a busy queue and a truncated catalog", () => {
    const doc = demoImageBenchmarkPlan(8188, null);
    Object.assign(doc, { status: "queue_busy", action_available: false, headline: "ComfyUI travaille déjà" });
    doc.queue = { remaining: 3, empty: false, details_read: false };
    doc.checkpoints.truncated = true;
    doc.checkpoints.returned_count = 128;
    const view = imageBenchmarkPlanView({ probeDetected: true, plan: imageBenchmarkPlanSummary(doc), error: "", selection: "" });
    assert.equal(view.badge, "file occupée");
    assert.deepEqual(view.facts[1], ["Checkpoints", "128+"]);
    assert.deepEqual(view.facts[2], ["File", "3 en attente"]);
    assert.equal(view.listDisabled, true);
    assert.equal(view.startDisabled, true);
  });
});

describe("views with a run", () => {
  test("a completed demo run: facts, boundary and a start offered again", () => {
    const plan = imageBenchmarkPlanSummary(demoImageBenchmarkPlan(8188, null));
    const run = imageBenchmarkRunSummary(demoImageBenchmarkRun("sdxl-demo.safetensors", 1_000_000));
    const view = imageBenchmarkRunView({ run, plan, selection: "" });
    assert.equal(view.className, "image-benchmark-box is-completed");
    assert.equal(view.badge, "mesuré");
    assert.deepEqual(view.facts[2], ["Temps total", "8,42 s"]);
    assert.equal(view.selected, "sdxl-demo.safetensors", "the run's checkpoint is preselected");
    assert.equal(view.startText, "Relancer un rendu standard");
    assert.equal(view.boundary, "Benchmark image mesuré en 8,42 s · aperçu non lu · qualité non notée · aucun cloud.");
  });

  test("active statuses and the withdraw button", () => {
    const base = demoImageBenchmarkRun("sd15-demo.safetensors", 5);
    const cases = [
      ["submitting", true, false, "Retirer si encore en file"],
      ["running", false, false, "Retirer si encore en file"],
      ["cancel_requested", false, true, "Retrait demandé"],
      ["failed", true, false, "Retirer si encore en file"],
    ];
    for (const [status, hidden, disabled, label] of cases) {
      const run = imageBenchmarkRunSummary({ ...base, status, metrics: { ...base.metrics, total_elapsed_ms: null } });
      assert.deepEqual(imageBenchmarkCancelState(run), { hidden, disabled, text: label }, status);
      // Seventy-five seconds into the render, its time so far shows.
      const view = imageBenchmarkRunView({ run, plan: null, selection: "", nowMs: run.started_at_ms + 75_400 });
      assert.equal(view.startText, isActiveRunStatus(status) ? "Rendu en cours..." : "Actualiser avant de relancer", status);
      assert.deepEqual(view.options, [["", "Actualisez les checkpoints"]]);
      assert.deepEqual(view.facts[2], isActiveRunStatus(status) ? ["Temps écoulé", "1 min 15 s · rendu en cours"] : ["Temps total", "non mesuré"], status);
    }
    assert.equal(imageBenchmarkCancelState(null).hidden, true);
  });

  test("an ended run that was not measured shows no time, whatever its record holds", () => {
    const base = demoImageBenchmarkRun("sd15-demo.safetensors", 90_000);
    for (const [status, failureClass] of [["failed", "workflow_execution_error"], ["timed_out", "history_timeout"]]) {
      const run = imageBenchmarkRunSummary({
        ...base,
        status,
        headline: "Rendu standard non mesuré",
        summary: "ComfyUI a signalé une erreur d'exécution (nœud KSampler, exception RuntimeError). Aucun résultat brut n'est exporté.",
        metrics: { ...base.metrics, total_elapsed_ms: 81_250, completion_observed: false, performance_measured: false },
        failure_class: failureClass,
      });
      const view = imageBenchmarkRunView({ run, plan: null, selection: "" });
      assert.equal(view.className, "image-benchmark-box is-error", status);
      assert.deepEqual(view.facts[2], ["Temps total", "non mesuré"], status);
      assert.equal(view.summary, run.summary, status);
      assert.doesNotMatch(view.boundary, /mesuré en/, status);
    }
  });
});

describe("what a run proves so far", () => {
  test("a render under way is weighed by its identity, whatever its polls say; an ended one by all it measured", () => {
    const polled = (status, polls) => ({ ...demoImageBenchmarkRun("sd15-demo.safetensors", 5), status, metrics: { history_polls: polls, total_elapsed_ms: polls * 900 } });
    for (const status of ["submitting", "running", "cancel_requested"]) {
      assert.deepEqual(imageBenchmarkRunEvidence(polled(status, 1)), imageBenchmarkRunEvidence(polled(status, 9)), status);
      assert.equal(imageBenchmarkRunEvidence(polled(status, 1)).under_way, true);
    }
    const ended = polled("completed", 9);
    assert.deepEqual(imageBenchmarkRunEvidence(ended), imageBenchmarkRunSummary(ended));
    assert.notDeepEqual(imageBenchmarkRunEvidence(polled("running", 9)), imageBenchmarkRunEvidence(ended));
    assert.equal(imageBenchmarkRunEvidence(null), null);
  });
});
