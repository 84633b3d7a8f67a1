// The isolation and worker sandbox panels' rules: the page's acceptance of a
// probe answer and of a sandbox receipt, and what each panel shows. The two
// isolation documents are answers the backend's probe wrote on this machine.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { isolationPanelView, isolationProbeRequest, isolationResultCheck } from "../../src/app/tolvenar/isolation-text.js";
import { prepareRequest, sandboxMatchesExperiment, sandboxPanelView, sandboxReceiptPasses, statusAnswerAccepted, statusFromPrepare } from "../../src/app/tolvenar/sandbox-text.js";

const fixture = (name) => JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8"));
const READY = fixture("tolvenar-isolation-ready.json");
const UNAVAILABLE = fixture("tolvenar-isolation-unavailable.json");

function edited(doc, edit) {
  const copy = structuredClone(doc);
  edit(copy);
  return copy;
}

describe("isolation probe answer", () => {
  test("the backend's two answers are admitted and the request asks for the probe", () => {
    assert.equal(isolationResultCheck(READY), READY);
    assert.equal(isolationResultCheck(UNAVAILABLE), UNAVAILABLE);
    assert.deepEqual(isolationProbeRequest(), { schema: "kelvanor.tolvenar_isolation_probe_request.v1", prefer_wsl: true });
  });

  test("a misleading answer is treated as none", () => {
    const cases = [
      ["worker started", (d) => (d.security.worker_started = true)],
      ["ready without a passed candidate", (d) => (d.candidates[0].canary_passed = false)],
      ["ready but a namespace missing", (d) => (d.capabilities.network_namespace_available = false)],
      ["outbound network", (d) => (d.capabilities.outbound_network_request_attempted = true)],
      ["short digest", (d) => (d.integrity.digest = "abc")],
      ["standing blocker missing", (d) => d.readiness.blockers.pop()],
      ["canary success disagrees", (d) => (d.security.canary_command_succeeded = false)],
    ];
    for (const [name, edit] of cases) assert.equal(isolationResultCheck(edited(READY, edit)), null, name);
    assert.equal(isolationResultCheck(edited(UNAVAILABLE, (d) => d.readiness.blockers.shift())), null);
  });

  test("each state of the panel", () => {
    const base = { native: true, busy: false, error: "", result: null, sandboxMatches: true };
    assert.equal(isolationPanelView({ ...base, native: false }).badge, "app native requise");
    assert.equal(isolationPanelView({ ...base, native: false }).probeDisabled, true);
    assert.equal(isolationPanelView({ ...base, busy: true }).badge, "canari en cours");
    assert.deepEqual(isolationPanelView({ ...base, error: "Refus." }).lines, ["Refus."]);
    assert.equal(isolationPanelView(base).badge, "à tester");
    assert.equal(isolationPanelView(base).probeDisabled, false);
    const stale = isolationPanelView({ ...base, sandboxMatches: false });
    assert.equal(stale.badge, "workspaces requis");
    assert.equal(stale.probeDisabled, true);
    const ready = isolationPanelView({ ...base, result: READY });
    assert.equal(ready.badge, "canari isolé vérifié");
    assert.equal(ready.heading, "Bubblewrap Linux · canari réussi");
    assert.equal(ready.empty, false);
    assert.ok(ready.small.startsWith("bubblewrap "));
    const none = isolationPanelView({ ...base, result: UNAVAILABLE });
    assert.equal(none.badge, "backend indisponible");
    assert.deepEqual(none.lines, ["Bubblewrap Linux: bubblewrap absent"]);
  });
});

const RECEIPT = {
  schema: "kelvanor.tolvenar_worker_sandbox_receipt.v1",
  batch_id: "tvsb-0123456789abcdef01234567",
  experiment_id: "tv-essai",
  experiment_digest: "a".repeat(64),
  protocol_digest: "b".repeat(64),
  starter_bundle_sha256: "c".repeat(64),
  batch_digest: "d".repeat(64),
  candidate_stacks_total: 2,
  public_seeds_total: 2,
  workspaces_total: 4,
  paths_returned: false,
  security: {
    fresh_workspace_per_run: true,
    workspace_outside_source_repository: true,
    starter_digest_verified: true,
    hidden_suite_material_copied: false,
    credentials_copied: false,
    source_repository_mounted: false,
    process_isolation_enforced: false,
    network_isolation_enforced: false,
    hidden_suite_access_blocked: false,
  },
  execution: { worker_started: false, command_executed: false },
  readiness: {
    workspace_batch_prepared: true,
    worker_execution_ready: false,
    scientific_eligible: false,
    blockers: ["worker_process_not_started", "process_isolation_not_enforced", "network_isolation_not_enforced", "hidden_suite_not_worker_inaccessible", "isolated_evaluator_not_implemented"],
  },
  integrity: { digest: "e".repeat(64) },
};
const EXPERIMENT = { experiment: { experiment_id: "tv-essai", integrity: { digest: "a".repeat(64) }, protocol_digest: "b".repeat(64), readiness: { protocol_ready: true } } };
const STATUS = { schema: "kelvanor.tolvenar_worker_sandbox_status.v1", exists: true, receipt: RECEIPT, paths_returned: false, hidden_suite_contents_returned: false, worker_started: false, command_executed: false };

describe("worker sandbox receipt and panel", () => {
  test("the receipt check and the match with the experiment", () => {
    assert.equal(sandboxReceiptPasses(RECEIPT), true);
    const refused = [
      (r) => (r.workspaces_total = 6),
      (r) => (r.batch_id = "tvsb-ABC12345"),
      (r) => (r.security.process_isolation_enforced = true),
      (r) => r.readiness.blockers.pop(),
      (r) => (r.paths_returned = true),
    ];
    for (const edit of refused) assert.equal(sandboxReceiptPasses(edited(RECEIPT, edit)), false, String(edit));
    assert.equal(sandboxMatchesExperiment(RECEIPT, EXPERIMENT), true);
    assert.equal(sandboxMatchesExperiment(edited(RECEIPT, (r) => (r.experiment_digest = "f".repeat(64))), EXPERIMENT), false);
  });

  test("answers with a safety flag set are refused", () => {
    assert.equal(statusAnswerAccepted(STATUS), STATUS);
    assert.equal(statusAnswerAccepted({ ...STATUS, paths_returned: true }), null);
    const prepared = { schema: "kelvanor.tolvenar_worker_sandbox_prepare_result.v1", prepared: true, replaced: false, worker_started: false, command_executed: false, paths_returned: false, receipt: RECEIPT };
    assert.deepEqual(statusFromPrepare(prepared), STATUS);
    assert.equal(statusFromPrepare({ ...prepared, command_executed: true }), null);
    assert.deepEqual(prepareRequest(EXPERIMENT, true), { schema: "kelvanor.tolvenar_worker_sandbox_prepare_request.v1", tolvenar_result: EXPERIMENT, replace_existing: true });
  });

  test("each state of the panel", () => {
    const base = { native: true, busy: false, error: "", status: null, compileResult: EXPERIMENT };
    const demo = sandboxPanelView({ ...base, native: false });
    assert.equal(demo.badge, "app native requise");
    assert.deepEqual([demo.prepareDisabled, demo.refreshDisabled, demo.clearDisabled], [true, true, true]);
    assert.equal(sandboxPanelView({ ...base, busy: true }).badge, "préparation locale");
    const refused = sandboxPanelView({ ...base, error: "Refus." });
    assert.equal(refused.badge, "sandbox refusé");
    assert.equal(refused.clearDisabled, false);
    assert.equal(sandboxPanelView(base).badge, "prêts à matérialiser");
    assert.equal(sandboxPanelView(base).clearDisabled, true);
    assert.equal(sandboxPanelView({ ...base, compileResult: null }).badge, "préflight requis");
    const verified = sandboxPanelView({ ...base, status: STATUS });
    assert.equal(verified.badge, "workspaces vérifiés");
    assert.equal(verified.heading, "4 espaces frais liés au préflight");
    assert.deepEqual(verified.lines, ["2 stacks × 2 seeds publics · starter SHA-256 vérifié"]);
    assert.ok(verified.small.endsWith(`SHA-256 ${"e".repeat(12)}…${"e".repeat(8)}`));
    const old = sandboxPanelView({ ...base, status: { ...STATUS, receipt: { ...RECEIPT, protocol_digest: "9".repeat(64) } } });
    assert.equal(old.badge, "batch ancien");
    assert.equal(old.empty, true);
    assert.equal(old.heading, "4 espaces frais à remplacer");
  });
});
