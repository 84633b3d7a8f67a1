// The "Lancer le pilote" panel's page rules (Workstack Arena), read on a
// receipt the backend built and sealed (desktop/tests/fixtures/workstack_arena)
// and on the routing the router built (desktop/tests/fixtures/agents).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  arenaCandidateChoice,
  arenaMissingSteps,
  ARENA_DROPPED_TEXT,
  ARENA_NOT_KEPT_TEXT,
  arenaPanelView,
  arenaReceiptMarkdown,
  arenaRequest,
  boundCodexCandidateId,
  codexCandidates,
  workstackArenaAccepted,
} from "../../src/app/workstack/arena-text.js";

const fixture = (path) => JSON.parse(readFileSync(new URL(`../../desktop/tests/fixtures/${path}`, import.meta.url), "utf8"));
const ROUTED = fixture("agents/capability-router-result.json");
const RECEIPT = fixture("workstack_arena/receipt.json");

const clone = (value) => JSON.parse(JSON.stringify(value));
const experimentBinding = (id, available = true) => ({
  experiment: {
    integrity: { digest: RECEIPT.batch_ref.experiment_digest },
    protocol_digest: RECEIPT.batch_ref.protocol_digest,
    readiness: { protocol_ready: true },
    candidate_stacks: [{ key: "codex-solo", available, bindings: [{ role: "worker", candidate: { candidate_id: id } }] }],
  },
});

// The page's current documents that the receipt was made from.
function contextFor(receipt) {
  return {
    boundId: receipt.candidate.id,
    plan: { workstack_id: receipt.workstack_ref.workstack_id, integrity: { digest: receipt.workstack_ref.integrity_digest } },
    routing: { integrity: { digest: receipt.router_ref.integrity_digest } },
    compileResult: experimentBinding(receipt.candidate.id),
    pilot: { pilot_id: receipt.reference_pilot_ref.pilot_id, integrity: { digest: receipt.reference_pilot_ref.integrity_digest } },
  };
}

describe("acceptance of a receipt", () => {
  test("the backend's sealed receipt is accepted against the documents it names", () => {
    assert.equal(workstackArenaAccepted(RECEIPT, contextFor(RECEIPT)), RECEIPT);
  });

  const rows = [
    ["a blocker repeated", (r) => r.readiness.blockers.push("peer_candidates_not_run")],
    ["a dot in the run id", (r) => (r.run_id = "wsa-a.b")],
    ["a passed count as text", (r) => (r.browser_evaluator.checks_passed = "39")],
    ["a cost of 0", (r) => (r.cost.amount_eur = 0)],
    ["a duration of 0", (r) => (r.execution.duration_ms = 0)],
    ["output over the budget", (r) => (r.execution.stdout_bytes = 524289)],
    ["touch missing", (r) => (r.browser_evaluator.input_modes = ["keyboard", "mouse"])],
    ["two screenshots", (r) => r.browser_evaluator.screenshots.pop()],
    ["a thirteenth consent member", (r) => (r.consent.extra = false)],
    ["gate digest of another submission", (r) => (r.evaluator.submission_digest = "f".repeat(64))],
    ["paths returned", (r) => (r.security.paths_returned = true)],
    ["short integrity digest", (r) => (r.integrity.digest = "abc")],
  ];
  for (const [name, change] of rows) {
    test(`refused: ${name}`, () => {
      const changed = clone(RECEIPT);
      change(changed);
      assert.equal(workstackArenaAccepted(changed, contextFor(RECEIPT)), null);
    });
  }

  test("a receipt of another plan, experiment or pilot, or with no bound Codex, is not accepted", () => {
    const context = contextFor(RECEIPT);
    for (const stale of [
      { ...context, plan: { ...context.plan, integrity: { digest: "0".repeat(64) } } },
      { ...context, compileResult: { experiment: { ...context.compileResult.experiment, protocol_digest: "1".repeat(64) } } },
      { ...context, pilot: { ...context.pilot, pilot_id: "tvp-other" } },
      { ...context, boundId: "" },
      { ...context, boundId: "codex-cli:other" },
    ]) {
      assert.equal(workstackArenaAccepted(RECEIPT, stale), null);
    }
  });
});

describe("candidate and prerequisites", () => {
  const ready = {
    plan: { status: "ready_for_human_review", readiness: { ready: true } },
    routing: { routing: { status: "proposal_complete" } },
    compileResult: experimentBinding("codex-cli:linux_native"),
    boundId: "codex-cli:linux_native",
    chosenId: "codex-cli:linux_native",
    workspacesReady: true,
    isolation: { readiness: { isolation_backend_ready: true } },
    runtime: { readiness: { runtime_ready: true } },
    pilot: {},
    quotaConsent: true,
    executionConsent: true,
  };

  test("only the routed Codex CLI the Codex Solo stack binds is offered", () => {
    assert.deepEqual(
      codexCandidates(ROUTED).map((c) => c.id),
      ["codex-cli:linux_native"],
    );
    const bound = arenaCandidateChoice(ROUTED, experimentBinding("codex-cli:linux_native"), "");
    assert.deepEqual(bound.entries.map(([id]) => id), ["codex-cli:linux_native"]);
    assert.equal(bound.chosen, "codex-cli:linux_native");
    const unbound = arenaCandidateChoice(ROUTED, experimentBinding("codex-cli:wsl_default"), "codex-cli:linux_native");
    assert.deepEqual(unbound.entries, [["", "Aucun Codex CLI lié à Codex Solo"]]);
    assert.equal(unbound.chosen, "");
    assert.equal(boundCodexCandidateId(experimentBinding("codex-cli:linux_native", false)), "");
    assert.equal(boundCodexCandidateId(experimentBinding("codex-cli:")), "");
  });

  test("each missing step is named in order, and the two consents come last", () => {
    assert.deepEqual(arenaMissingSteps(ready), []);
    assert.deepEqual(arenaMissingSteps({ ...ready, quotaConsent: false, executionConsent: false }), [
      "Accepter le quota ou coût Codex inconnu pour ce run",
      "Autoriser l'écriture et l'exécution dans le workspace jetable",
    ]);
    assert.deepEqual(arenaMissingSteps({ ...ready, plan: { status: "blocked", readiness: { ready: true } }, chosenId: "" }), [
      "Compiler une Workstack prête pour revue humaine",
      "Lier un Codex CLI disponible à la stack Codex Solo",
    ]);
    const view = arenaPanelView({ native: true, busy: false, error: "", stored: null, accepted: null, missing: arenaMissingSteps({ ...ready, quotaConsent: false, executionConsent: false }) });
    assert.equal(view.badge, "2 prérequis");
    assert.equal(arenaPanelView({ native: true, busy: false, error: "", stored: null, accepted: null, missing: [] }).badge, "prêt sur consentement");
  });

  test("a dropped receipt is said before what to prepare, never as a failure", () => {
    const base = { native: true, busy: false, error: "", stored: null, accepted: null };
    const missing = arenaPanelView({ ...base, missing: ["Valider le pilote technique de référence"], dropped: true });
    assert.equal(missing.badge, "1 prérequis");
    assert.deepEqual(missing.lines, [ARENA_DROPPED_TEXT, "Valider le pilote technique de référence"]);
    assert.deepEqual(arenaPanelView({ ...base, missing: [], dropped: true }).lines[0], ARENA_DROPPED_TEXT);
    // A refusal and a run in flight keep their own words.
    assert.deepEqual(arenaPanelView({ ...base, error: "x", missing: [], dropped: true }).lines, ["x"]);
    assert.equal(arenaPanelView({ ...base, busy: true, missing: [], dropped: true }).badge, "Codex dans le workspace jetable");
  });

  test("a receipt the ledger holds but the panel does not is said not taken back, never over a shown receipt", () => {
    const base = { native: true, busy: false, error: "", stored: null, accepted: null, ledgered: true };
    assert.deepEqual(arenaPanelView({ ...base, missing: ["Valider le pilote technique de référence"] }).lines, [ARENA_NOT_KEPT_TEXT, "Valider le pilote technique de référence"]);
    assert.equal(arenaPanelView({ ...base, missing: [] }).lines[0], ARENA_NOT_KEPT_TEXT);
    assert.match(ARENA_NOT_KEPT_TEXT, /restent inscrits dans l'Evidence Ledger/);
    // A dropped receipt's own words come first; a shown receipt has none.
    assert.equal(arenaPanelView({ ...base, missing: [], dropped: true }).lines[0], ARENA_DROPPED_TEXT);
    assert.ok(!arenaPanelView({ ...base, stored: RECEIPT, accepted: RECEIPT, missing: [] }).lines.includes(ARENA_NOT_KEPT_TEXT));
    assert.ok(!arenaPanelView({ ...base, ledgered: false, missing: [] }).lines.includes(ARENA_NOT_KEPT_TEXT));
  });

  test("the request carries the chosen id in its consent and the budget's numbers", () => {
    const request = arenaRequest({ plan: 1, routing: 2, compileResult: 3, pilot: 4, isolation: 5, candidateId: "codex-cli:x", duration: "" });
    assert.equal(request.schema, "kelvanor.workstack_arena_run_request.v1");
    assert.equal(request.consent.candidate_id, "codex-cli:x");
    assert.equal(Object.keys(request.consent).length, 12);
    assert.deepEqual(request.budget, { max_duration_seconds: 300, max_attempts: 1, max_output_bytes: 524288 });
    assert.equal(arenaRequest({ duration: "600", candidateId: "codex-cli:x" }).budget.max_duration_seconds, 600);
  });
});

describe("panel states and Markdown", () => {
  test("native first, then busy, refused, verified", () => {
    const base = { native: true, busy: false, error: "", stored: RECEIPT, accepted: RECEIPT, missing: [] };
    assert.equal(arenaPanelView({ ...base, native: false }).badge, "app native requise");
    assert.equal(arenaPanelView({ ...base, native: false, accepted: { ...RECEIPT, test_mode: true } }).badge, "pilote Codex vérifié");
    assert.equal(arenaPanelView({ ...base, busy: true }).badge, "Codex dans le workspace jetable");
    const refused = arenaPanelView({ ...base, error: "Un pilote Workstack Arena est deja en cours." });
    assert.equal(refused.badge, "pilote refusé");
    assert.deepEqual(refused.lines, ["Un pilote Workstack Arena est deja en cours."]);
    const verified = arenaPanelView(base);
    assert.equal(verified.heading, "Codex CLI · Vodavo Dizu exécuté");
    assert.equal(verified.lines[0], "Linux · 1,2 s · workspace supprimé après vérification");
    assert.deepEqual(verified.tiles[1], ["Structure", "7/7", "contrôles statiques"]);
    assert.deepEqual(verified.tiles[2], ["Gameplay", "39/39", "3 formats Chromium"]);
  });

  test("the Markdown names the run and ends with its disclaimer", () => {
    const text = arenaReceiptMarkdown(RECEIPT);
    const lines = text.split("\n");
    assert.equal(lines.length, 18);
    assert.equal(lines[2], `- Run : ${RECEIPT.run_id}`);
    assert.equal(lines[7], "- Jeu Chromium : 39/39 · 3 formats");
    assert.equal(lines[17], "Ce reçu prouve un pilote public et exploratoire. Il ne constitue ni un benchmark scientifique ni une autorisation de livraison.");
  });

  test("a receipt of an agent in its own sandbox says how it reached the network", () => {
    const sandboxed = clone(RECEIPT);
    sandboxed.agent_sandbox = { backend: "bubblewrap", network: "vendor_only", egress: { allowed: 1, refused: 1200 }, credentials: "refused_user_file_kept" };
    const lines = arenaReceiptMarkdown(sandboxed).split("\n");
    assert.equal(lines.length, 20);
    assert.equal(lines[9], "- Sandbox de l'agent : réseau limité au fournisseur (1 connexion autorisée, 1\u00a0200 refusées)");
    assert.equal(lines[10], "- Connexion Codex : identifiants refusés, fichier de l'utilisateur gardé");
    sandboxed.agent_sandbox.egress = { allowed: 0, refused: 2 };
    assert.equal(arenaReceiptMarkdown(sandboxed).split("\n")[9], "- Sandbox de l'agent : réseau limité au fournisseur (0 connexion autorisée, 2 refusées)");
    // A receipt made before the proxy named its network in words.
    sandboxed.agent_sandbox = { backend: "bubblewrap", network: "réseau propre via pasta", credentials: "unchanged" };
    assert.equal(arenaReceiptMarkdown(sandboxed).split("\n")[9], "- Sandbox de l'agent : réseau propre via pasta");
  });
});
