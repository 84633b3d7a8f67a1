// The stack arena's run capture on the page: the stopwatch text, the
// observation rule behind the evaluate button, and the checks a returned
// attempt passes before it is kept (on documents the backend's fixtures hold).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import {
  formatStackDuration,
  lastStackAttempts,
  restoredStackAttempts,
  stackAttemptTaskId,
  stackAttemptsForTask,
  stackAttemptStatus,
  stackElapsedMs,
  stackEvaluationBlocker,
  stackEvaluationProgress,
  stackFailedCheck,
  stackFailureLabel,
  stackFailureReceipt,
  stackObservation,
  stackObservationCheck,
  stackObservationFields,
  stackResetBlocker,
  stackStartBlocker,
  stackStopBlocker,
  stackRunRequest,
  stackRunResult,
} from "../../src/app/tolvenar/stack-runs-text.js";
import { stackAttemptEntries } from "../../src/app/tolvenar/stack-results-text.js";

const owner = (name) => {
  const doc = JSON.parse(readFileSync(new URL(`../../desktop/tests/fixtures/evidence/owners/${name}.json`, import.meta.url), "utf8"));
  doc.integrity = { digest: "ab".repeat(32), kind: "integrity_digest_not_signature", provenance_authenticated: false, algorithm: "sha256" };
  return doc;
};

const fields = (change = {}) => ({
  interventions: "",
  manualEdits: "1",
  permissionClicks: "4",
  quotaUnit: "credits",
  quotaBefore: "",
  quotaAfter: "",
  apiCost: "",
  energyWh: "",
  energyRate: "",
  ...change,
});

describe("stopwatch", () => {
  test("formats whole seconds without capping hours", () => {
    assert.equal(formatStackDuration(undefined), "00:00:00");
    assert.equal(formatStackDuration(-5), "00:00:00");
    assert.equal(formatStackDuration(3661 * 1000 + 999), "01:01:01");
    assert.equal(formatStackDuration(125 * 3600 * 1000), "125:00:00");
  });
  test("elapsed time follows the clock only while running", () => {
    assert.equal(stackElapsedMs({ startedAtMs: 0, endedAtMs: 0 }, 5000), 0);
    assert.equal(stackElapsedMs({ startedAtMs: 1000, endedAtMs: 0 }, 5000), 4000);
    assert.equal(stackElapsedMs({ startedAtMs: 1000, endedAtMs: 3000 }, 9000), 2000);
    assert.equal(stackElapsedMs({ startedAtMs: 5000, endedAtMs: 0 }, 1000), 0);
  });
  test("the evaluation's status line counts the evaluation's own time", () => {
    assert.equal(stackEvaluationProgress(1000, 11_500), "Évaluation du dossier final en cours (choix, confirmation, contrôles) · 00:00:10");
    assert.match(stackEvaluationProgress(1000, 1000), / · 00:00:00$/);
  });
});

describe("observation rule", () => {
  test("valid observations make both blocks", () => {
    const seen = stackObservation(fields({ quotaUnit: "percent", quotaBefore: "12", quotaAfter: "10" }));
    assert.deepEqual(seen.autonomy, { semantic_interventions: 0, manual_edits: 1, permission_clicks: 4 });
    assert.equal(seen.cost_observation.quota_before, 12);
    assert.equal(seen.cost_observation.api_overage_eur, null);
  });
  const refused = [
    ["fraction", { interventions: "2.5" }],
    ["101 corrections", { interventions: "101" }],
    ["quota going up", { quotaBefore: "10", quotaAfter: "12" }],
    ["unknown unit with a quota", { quotaUnit: "unknown", quotaBefore: "5", quotaAfter: "5" }],
    ["lone quota", { quotaBefore: "5" }],
    ["energy without a rate", { energyWh: "120" }],
    ["unit not listed", { quotaUnit: "tokens" }],
    ["rate too high", { energyWh: "1", energyRate: "12" }],
  ];
  for (const [name, change] of refused) {
    test(`refuses ${name}`, () => assert.equal(stackObservation(fields(change)), null));
  }
  // The first unmet condition is named by the field to change.
  const reasons = [
    [{ interventions: "2.5" }, "Corrections demandées : un nombre entier de 0 à 100."],
    [{ quotaUnit: "unknown", quotaBefore: "5", quotaAfter: "5" }, "Unité du quota : « Inconnue » ne va pas avec des quotas chiffrés ; choisis leur unité."],
    [{ energyWh: "120" }, "Énergie locale et Électricité (€/kWh) : renseigne les deux, ou aucun."],
    [{ energyRate: "0.2" }, "Énergie locale et Électricité (€/kWh) : renseigne les deux, ou aucun."],
    [{ quotaBefore: "10", quotaAfter: "12" }, "Quota après : il ne peut pas dépasser le Quota avant."],
    [{ quotaAfter: "3" }, "Quota avant et Quota après : renseigne les deux, ou aucun."],
    [{ energyRate: "12", interventions: "101" }, "Corrections demandées : un nombre entier de 0 à 100."],
  ];
  for (const [change, reason] of reasons) {
    test(`names why ${JSON.stringify(change)} is refused`, () => assert.deepEqual(stackObservationCheck(fields(change)), { observation: null, problem: reason }));
  }
  test("a decimal comma reads as the point; text that is no number is refused, never sent as unknown", () => {
    const typed = stackObservation(fields({ apiCost: "0,35", energyWh: "1 500", energyRate: "0,2" }));
    assert.deepEqual([typed.cost_observation.api_overage_eur, typed.cost_observation.local_energy_wh, typed.cost_observation.electricity_eur_per_kwh], [0.35, 1500, 0.2]);
    assert.deepEqual(stackObservationCheck(fields({ apiCost: "0,35 €" })), { observation: null, problem: "Dépassement API (€) : un nombre de 0 à 10 000, ou vide." });
    const marked = stackObservationFields(fields({ apiCost: "abc", quotaBefore: "1,5,0", interventions: "3" }));
    assert.deepEqual(
      marked.filter((field) => field.problem).map((field) => field.key),
      ["quotaBefore", "apiCost"],
    );
  });
  test("an accepted observation has no problem", () => {
    assert.equal(stackObservationCheck(fields({ quotaUnit: "percent", quotaBefore: "12", quotaAfter: "10" })).problem, "");
  });
});

describe("evaluate button and request", () => {
  const ready = {
    busy: false,
    native: true,
    plan: { readiness: { artifact_evaluation_ready: true } },
    exported: true,
    timing: { startedAtMs: 1000, endedAtMs: 61000 },
    observationProblem: "",
    consented: true,
  };
  const observation = stackObservation(fields());
  test("every condition holds the button, and the first one unmet is its title", () => {
    assert.equal(stackEvaluationBlocker(ready), "");
    const cases = [
      [{ busy: true, consented: false }, "Une opération Stack Arena est en cours."],
      [{ native: false }, "L'évaluation du dossier final est disponible uniquement dans l'application Windows/Linux."],
      [{ plan: null }, "Scelle d'abord l'arrangement."],
      [{ plan: { readiness: { artifact_evaluation_ready: false } }, exported: false }, "Le holdout n'est pas scellé dans ce plan : scelle la suite cachée, puis scelle à nouveau l'arrangement."],
      [{ exported: false }, "Exporte d'abord le kit de ce plan ; si le dossier parent choisi contient déjà ce kit, choisis-en un autre."],
      [{ timing: { startedAtMs: 0, endedAtMs: 0 } }, "Démarre le chronomètre au début du travail."],
      [{ timing: { startedAtMs: 1000, endedAtMs: 0 } }, "Termine le chronomètre à la fin du travail."],
      [{ timing: { startedAtMs: 1000, endedAtMs: 1000 } }, "Le chronomètre doit finir après son départ : réinitialise-le et recommence."],
      [{ observationProblem: "Quota après : il ne peut pas dépasser le Quota avant.", consented: false }, "Quota après : il ne peut pas dépasser le Quota avant."],
      [{ consented: false }, "Coche l'autorisation de copie et d'exécution du dossier final."],
    ];
    for (const [change, reason] of cases) assert.equal(stackEvaluationBlocker({ ...ready, ...change }), reason, JSON.stringify(change));
  });
  test("the stopwatch buttons name what they wait for", () => {
    const plan = { plan_id: "tvsa-x" };
    assert.equal(stackStartBlocker({ busy: false, plan, exported: true, running: false }), "");
    assert.equal(stackStartBlocker({ busy: false, plan, exported: false, running: false }), "Exporte d'abord le kit de ce plan ; si le dossier parent choisi contient déjà ce kit, choisis-en un autre.");
    assert.equal(stackStartBlocker({ busy: false, plan: null, exported: false, running: false }), "Scelle d'abord l'arrangement.");
    assert.equal(stackStartBlocker({ busy: false, plan, exported: true, running: true }), "Le chronomètre tourne déjà.");
    assert.deepEqual([stackStopBlocker({ busy: false, running: true }), stackStopBlocker({ busy: false, running: false })], ["", "Le chronomètre ne tourne pas."]);
    assert.deepEqual([stackResetBlocker({ busy: false, started: true }), stackResetBlocker({ busy: true, started: true })], ["", "Une opération Stack Arena est en cours."]);
  });
  test("the request carries the plan unchanged and the fixed consent", () => {
    const plan = { plan_id: "tvsa-x" };
    const request = stackRunRequest(plan, ready.timing, observation);
    assert.equal(request.stack_plan, plan);
    assert.deepEqual(request.timing, { started_at_ms: 1000, ended_at_ms: 61000 });
    assert.equal(request.consent.publish_allowed, false);
    assert.equal(Object.keys(request.consent).length, 9);
  });
});

describe("attempt checks", () => {
  test("the backend's documents pass", () => {
    assert.ok(stackRunResult(owner("stack_run_result")));
    assert.ok(stackFailureReceipt(owner("stack_failure_receipt")));
    assert.equal(stackAttemptTaskId(owner("stack_run_result")), "vodavo-dizu-greenfield-v1");
  });
  test("a receipt showing raw data or a forbidden triple is refused", () => {
    const home = owner("stack_failure_receipt");
    home.plan_ref.label = "/home/ana/jeu";
    assert.equal(stackFailureReceipt(home), null);
    const windows = owner("stack_failure_receipt");
    windows.plan_ref.label = "C:\\Users\\ana";
    assert.equal(stackFailureReceipt(windows), null);
    const triple = owner("stack_failure_receipt");
    triple.outcome.status = "inconclusive_evaluation_failure";
    triple.outcome.conclusive = false;
    triple.readiness.reliability_denominator_eligible = false;
    assert.equal(stackFailureReceipt(triple), null);
    const winner = owner("stack_run_result");
    winner.readiness.winner_declared = true;
    assert.equal(stackRunResult(winner), null);
  });
  test("a failed game is kept as the artifact's failure only when every flag says so", () => {
    const failedGame = (stage, reason, change = () => {}) => {
      const doc = owner("stack_failure_receipt");
      doc.outcome.stage = stage;
      doc.outcome.reason_code = reason;
      change(doc);
      return doc;
    };
    for (const [stage, reason, words] of [
      ["visible_gameplay", "visible_gameplay_checks_failed", "contrôles de jeu visibles échoués"],
      ["hidden_holdout", "hidden_holdout_checks_failed", "contrôles du holdout échoués"],
    ]) {
      const doc = failedGame(stage, reason);
      assert.ok(stackFailureReceipt(doc), reason);
      assert.deepEqual(stackAttemptStatus(doc, stackFailureLabel(reason)), { text: `Échec attribuable enregistré : ${words}`, tone: "error" });
      const inconclusive = failedGame(stage, reason, (d) => {
        d.outcome.status = "inconclusive_evaluation_failure";
        d.outcome.conclusive = false;
        d.readiness.reliability_denominator_eligible = false;
      });
      assert.equal(stackFailureReceipt(inconclusive), null, `${reason} called inconclusive`);
      const uncounted = failedGame(stage, reason, (d) => {
        d.readiness.reliability_denominator_eligible = false;
      });
      assert.equal(stackFailureReceipt(uncounted), null, `${reason} out of the rate`);
    }
    // At the other stage, the reason is not the one that stage gives.
    assert.equal(stackFailureReceipt(failedGame("hidden_holdout", "visible_gameplay_checks_failed")), null);
    // Receipts sealed before read as they were.
    const old = failedGame("visible_gameplay", "visible_evaluator_inconclusive", (d) => {
      d.outcome.status = "inconclusive_evaluation_failure";
      d.outcome.conclusive = false;
      d.readiness.reliability_denominator_eligible = false;
    });
    assert.ok(stackFailureReceipt(old));
  });
  test("a receipt names its failed check in words; one sealed before that still lists", () => {
    const sentence = "Le contrôle statique ne trouve pas un repère ou une taille minimale du contrat visible dans les fichiers finaux.";
    const named = owner("stack_failure_receipt");
    named.outcome.failed_check = { code: "static_marker_missing", sentence };
    // The backend's fixture is a receipt sealed before receipts named a check.
    const older = owner("stack_failure_receipt");
    assert.equal("failed_check" in older.outcome, false);

    assert.ok(stackFailureReceipt(named));
    assert.deepEqual(stackFailedCheck(named), { code: "static_marker_missing", sentence });
    assert.deepEqual(stackAttemptStatus(named, stackFailureLabel("static_checks_failed")), {
      text: `Échec attribuable enregistré : ${sentence} (code static_marker_missing)`,
      tone: "error",
    });
    assert.ok(stackFailureReceipt(older));
    assert.equal(stackFailedCheck(older), null);
    assert.deepEqual(stackAttemptStatus(older, stackFailureLabel("static_checks_failed")), {
      text: "Échec attribuable enregistré : contrôles statiques refusés",
      tone: "error",
    });
    assert.equal(restoredStackAttempts([older, named]).length, 2);

    const [newest, oldest] = stackAttemptEntries([older, named], "vodavo-dizu-greenfield-v1");
    assert.deepEqual(newest.check, { code: "static_marker_missing", sentence });
    assert.equal(oldest.check, null);
    assert.equal(oldest.lines[2], "Échec attribuable · contrôles statiques refusés");

    // A named check that is not a code and a one-line sentence is refused,
    // an evaluator's raw line first of all.
    for (const [name, check] of [
      ["a raw line for a sentence", { code: "keyboard_input", sentence: "browser_error=keyboard_input" }],
      ["a raw line for a code", { code: "browser_error=keyboard_input", sentence }],
      ["no sentence", { code: "keyboard_input" }],
      ["a member more", { code: "keyboard_input", sentence, raw: "x" }],
      ["a text", "keyboard_input"],
      ["null", null],
    ]) {
      const doc = owner("stack_failure_receipt");
      doc.outcome.failed_check = check;
      assert.equal(stackFailureReceipt(doc), null, name);
      assert.equal(stackFailedCheck(doc), null, name);
    }
  });
  test("every reason a receipt may carry is named in words", () => {
    const reasons = [
      "artifact_folder_contract_invalid",
      "artifact_submission_contract_invalid",
      "static_checks_failed",
      "visible_gameplay_checks_failed",
      "hidden_holdout_checks_failed",
      "artifact_folder_unreadable",
      "temporary_workspace_unavailable",
      "browser_preflight_unavailable",
      "static_evaluator_unavailable",
      "visible_evaluator_inconclusive",
      "hidden_evaluator_inconclusive",
    ];
    const labels = reasons.map(stackFailureLabel);
    for (const [i, label] of labels.entries()) {
      assert.notEqual(label, stackFailureLabel("unknown_reason"), reasons[i]);
      assert.doesNotMatch(label, /_/, reasons[i]);
    }
    assert.equal(new Set(labels).size, reasons.length);
  });
  test("storage keeps the last hundred valid attempts and tracks them", () => {
    const runs = Array.from({ length: 101 }, (_, i) => ({ ...owner("stack_run_result"), run_id: `tvsr-${i}` }));
    const kept = lastStackAttempts(runs);
    assert.equal(kept.length, 100);
    assert.equal(kept[0].run_id, "tvsr-1");
    const legacy = owner("stack_run_result");
    delete legacy.task;
    const restored = restoredStackAttempts([{ schema: "other" }, legacy, owner("stack_failure_receipt")]);
    assert.equal(restored.length, 2);
    assert.equal(stackAttemptsForTask(restored, "vodavo-dizu-greenfield-v1").length, 1);
    assert.equal(stackAttemptTaskId(legacy), "legacy-greenfield-receipt");
    assert.deepEqual(restoredStackAttempts("not a list"), []);
  });
});
