// The "Pilote d'exécution" panel's rules: the acceptance rule over the
// document the backend's pilot builds, the request, and each drawing case,
// the demo rows included.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { PILOT_CONFIRMATION, referencePilotAccepted, referencePilotRequest, runnerPanelView } from "../../src/app/tolvenar/runner-text.js";

const PILOT = JSON.parse(readFileSync(new URL("./fixtures/tolvenar-reference-pilot.json", import.meta.url), "utf8"));

function changed(path, value) {
  const doc = structuredClone(PILOT);
  const keys = path.split(".");
  let at = doc;
  for (const key of keys.slice(0, -1)) at = at[key];
  if (value === undefined) delete at[keys.at(-1)];
  else at[keys.at(-1)] = value;
  return doc;
}

describe("reference pilot acceptance rule", () => {
  test("the backend's document passes, and so do extra blockers and the WSL backend", () => {
    assert.equal(referencePilotAccepted(PILOT), PILOT);
    assert.ok(referencePilotAccepted(changed("readiness.blockers", [...PILOT.readiness.blockers, "later_code"])));
    assert.ok(referencePilotAccepted(changed("selected_backend", "wsl-bwrap")));
  });

  const refused = [
    ["another schema", "schema", "kelvanor.tolvenar_reference_pilot_result.v2"],
    ["a short digest", "integrity.digest", "abc"],
    ["an unknown backend", "selected_backend", "bubblewrap"],
    ["consent confirmed as text", "consent.confirmed", "true"],
    ["consent allowing a CLI", "consent.candidate_cli_allowed", true],
    ["a worker that timed out", "worker.timed_out", true],
    ["a candidate stack executed", "worker.candidate_stack_executed", true],
    ["5 of 6 checks", "evaluator.visible_checks_passed", 5],
    ["checks total as text", "evaluator.visible_checks_total", "6"],
    ["a writable workspace", "evaluator.workspace_read_only", false],
    ["a bad submission digest", "evaluator.submission_digest", "xyz"],
    ["paths returned", "security.paths_returned", true],
    ["workspace not removed", "security.temporary_workspace_removed", false],
    ["scientific eligibility claimed", "readiness.scientific_eligible", true],
    ["a blocker missing", "readiness.blockers", ["candidate_cli_not_executed", "hidden_suite_not_evaluated", "multi_stack_runs_not_completed"]],
    ["blockers not a list", "readiness.blockers", {}],
    ["no security block", "security", undefined],
  ];
  for (const [what, path, value] of refused) {
    test(`refuses ${what}`, () => assert.equal(referencePilotAccepted(changed(path, value)), null));
  }
  test("refuses what is not a document", () => {
    for (const value of [null, undefined, "x", 1, []]) assert.equal(referencePilotAccepted(value), null);
  });
});

describe("reference pilot panel", () => {
  const ready = { native: true, busy: false, error: "", stored: null, result: null, isolationIsReady: true, workspacesReady: true };

  test("demo: app native requise, run disabled, unless the stored result is a test fixture", () => {
    const demo = runnerPanelView({ ...ready, native: false });
    assert.equal(demo.badge, "app native requise");
    assert.deepEqual(demo.lines, ["Le runner isolé est disponible uniquement dans l'application Windows/Linux."]);
    assert.equal(demo.runDisabled, true);
    const fixture = { ...PILOT, test_mode: true };
    const shown = runnerPanelView({ ...ready, native: false, stored: fixture, result: referencePilotAccepted(fixture) });
    assert.equal(shown.badge, "transport isolé vérifié");
    assert.equal(shown.runDisabled, true);
  });

  test("each state's badge, box and button", () => {
    const cases = [
      [{}, "prêt sur consentement", false, true],
      [{ isolationIsReady: false }, "préflight requis", true, true],
      [{ workspacesReady: false }, "préflight requis", true, true],
      [{ busy: true }, "pilote en cours", true, true],
      [{ error: "Un pilote Tolvenar est deja en cours." }, "pilote refusé", false, true],
      [{ stored: PILOT, result: PILOT }, "transport isolé vérifié", false, false],
    ];
    for (const [change, badge, disabled, empty] of cases) {
      const view = runnerPanelView({ ...ready, ...change });
      assert.equal(view.badge, badge, JSON.stringify(change));
      assert.equal(view.runDisabled, disabled, JSON.stringify(change));
      assert.equal(view.empty, empty, JSON.stringify(change));
    }
    const failed = runnerPanelView({ ...ready, error: "Le worker de reference Tolvenar n'a pas termine son canari." });
    assert.equal(failed.heading, "Exécution non prouvée");
    assert.deepEqual(failed.lines, ["Le worker de reference Tolvenar n'a pas termine son canari."]);
    const done = runnerPanelView({ ...ready, stored: PILOT, result: PILOT });
    assert.equal(done.heading, "Worker de référence réussi · évaluateur indépendant 6/6");
    assert.deepEqual(done.lines, ["linux-bwrap-native · worker 812 ms · vérification 640 ms · soumission montée en lecture seule"]);
    assert.equal(done.small, "Aucun Codex, Claude, Hermes ou modèle local exécuté · aucun test caché · coût API 0 € · aucune conclusion scientifique");
  });

  test("the request and the confirmation", () => {
    const isolation = { selected_backend: "linux-bwrap-native" };
    assert.deepEqual(referencePilotRequest(isolation), {
      schema: "kelvanor.tolvenar_reference_pilot_request.v1",
      isolation_result: isolation,
      consent: { confirmed: true, scope: "reference_worker_pilot_v1", network_access: false, paid_api_allowed: false, candidate_cli_allowed: false },
    });
    assert.ok(PILOT_CONFIRMATION.startsWith("Lancer le pilote technique Tolvenar ?\n\nIl exécute"));
  });
});
