// What the ledger panel shows and offers, as tables over the pure rules.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  chooseEvidenceSource,
  evidenceActorLabel,
  evidenceButtonStates,
  evidenceDownloadName,
  evidenceEntryRows,
  evidenceEventLabel,
  evidenceLedgerJsonText,
  evidenceLedgerMarkdown,
  evidencePanelView,
  evidenceSummaryLines,
  PICKER_EVENT_TYPES,
} from "../../src/app/evidence/ledger-text.js";
import { evidenceSourceDocument } from "../../src/app/evidence/ledger-sources.js";
import { cannedEvidenceLedger } from "../../src/app/automation/evidence-canned-ledger.js";

const HEAD = "0123456789abcdef".repeat(4);

function ledgerOf(count, fields = {}) {
  const entries = Array.from({ length: count }, (_, index) => ({
    sequence: index + 1,
    event_type: "board_observed",
    actor: { id: "board_observer" },
    recorded_at_ms: Date.UTC(2026, 6, 28, 10, index),
    integrity: { digest: `${index}`.repeat(64) },
  }));
  return {
    schema: "kelvanor.evidence_ledger.v2",
    ledger_id: "ledger-0123456789abcdef01234567",
    head_digest: count ? HEAD : null,
    entries,
    verification: { chain_valid: true, entries_verified: count },
    ...fields,
  };
}

describe("labels", () => {
  const CASES = [
    [evidenceEventLabel, "tolvenar_stack_failure_recorded", "Tentative d'arrangement non acceptée"],
    [evidenceEventLabel, "local_action_decision_recorded", "Action locale refusée"],
    [evidenceEventLabel, "benchmark_commons_export_recorded", "Export Benchmark Commons enregistré"],
    [evidenceEventLabel, "benchmark_commons_revocation_recorded", "Révocation Benchmark Commons enregistrée"],
    [evidenceEventLabel, "toString", "toString"],
    [evidenceActorLabel, "tolvenar_candidate_runner", "Tolvenar Candidat local"],
    [evidenceActorLabel, "local_owner", "Propriétaire local"],
    [evidenceActorLabel, "someone_else", "someone_else"],
  ];
  for (const [fn, value, expected] of CASES) test(`${fn.name}(${value})`, () => assert.equal(fn(value), expected));

  // The backend's list of the types it accepts is the one source: a type
  // added there without a label here would show its raw id in the panel.
  test("every event type the backend records has a French label", () => {
    const header = readFileSync(new URL("../../desktop/src/evidence/evidence_claims.hpp", import.meta.url), "utf8");
    const block = header.match(/kEvidenceEventTypes = \{([^}]*)\}/);
    assert.ok(block, "the backend's list of event types");
    const types = [...block[1].matchAll(/"([a-z_]+)"/g)].map((match) => match[1]);
    assert.ok(types.includes("board_observed"), types.join());
    for (const type of types) assert.notEqual(evidenceEventLabel(type), type, type);
  });

  test("the picker offers the fourteen page-recordable types, none of the backend's receipts", () => {
    assert.equal(PICKER_EVENT_TYPES.length, 14);
    for (const type of ["local_action_execution_recorded", "local_action_decision_recorded", "benchmark_commons_export_recorded", "benchmark_commons_revocation_recorded"]) {
      assert.ok(!PICKER_EVENT_TYPES.includes(type), type);
    }
  });
});

describe("picker choice", () => {
  const only = (...types) => (type) => types.includes(type);
  const CASES = [
    ["nothing anywhere keeps board_observed, not ready", "workstack_compiled", only(), { selected: "board_observed", ready: "" }],
    ["a selected type with a source stays", "board_observed", only("board_observed", "capability_routing_proposed"), { selected: "board_observed", ready: "board_observed" }],
    ["a type without source gives way to the latest step", "workstack_compiled", only("board_observed", "capability_routing_proposed", "tolvenar_stack_compass_compiled"), { selected: "tolvenar_stack_compass_compiled", ready: "tolvenar_stack_compass_compiled" }],
    ["an unknown selection is replaced", "local_action_execution_recorded", only("local_action_execution_recorded", "workstack_compiled"), { selected: "workstack_compiled", ready: "workstack_compiled" }],
  ];
  for (const [name, selected, hasSource, expected] of CASES) {
    test(name, () => assert.deepEqual(chooseEvidenceSource(selected, hasSource), expected));
  }
});

describe("panel state and box", () => {
  const base = { hasInvoke: true, busy: false, error: "", ledger: null, ready: "" };
  const CASES = [
    ["outside the window", { hasInvoke: false, ledger: ledgerOf(2) }, "app native requise", "Le journal persistant est disponible uniquement dans l'application Windows/Linux."],
    ["a canned ledger outside the window", { hasInvoke: false, ledger: ledgerOf(2, { test_mode: true }) }, "2 preuves · chaîne valide", null],
    ["busy wins over an error", { busy: true, error: "x" }, "vérification locale", "Validation des contrats, empreintes et maillons. Aucun contenu brut n'est écrit."],
    ["an error wins over a ledger", { error: "Empreinte d'entree incoherente.", ledger: ledgerOf(1) }, "chaîne refusée", "Empreinte d'entree incoherente."],
    ["nothing loaded", {}, "non chargé", "Charge le journal local avant d'ajouter une preuve."],
    ["empty, nothing to add", { ledger: ledgerOf(0) }, "0 preuve · chaîne valide", "Aucune preuve enregistrée. Observe un board, compile une Workstack, propose un routage ou prépare Tolvenar."],
    ["empty, a step ready", { ledger: ledgerOf(0), ready: "workstack_compiled" }, "0 preuve · chaîne valide", "Workstack compilée est disponible. L'ajout restera volontaire et ne conservera que ses métriques et empreintes."],
    ["one entry is singular", { ledger: ledgerOf(1) }, "1 preuve · chaîne valide", null],
    ["two entries are plural", { ledger: ledgerOf(2) }, "2 preuves · chaîne valide", null],
    ["a chain the backend calls invalid", { ledger: ledgerOf(2, { verification: { chain_valid: false } }) }, "2 preuves · chaîne invalide", null],
  ];
  for (const [name, moment, state, text] of CASES) {
    test(name, () => {
      const view = evidencePanelView({ ...base, ...moment });
      assert.equal(view.state, state);
      if (text === null) assert.equal(view.box.kind, "ledger");
      else assert.equal(view.box.text, text);
    });
  }
  test("the refusal keeps its title apart from the backend's text", () => {
    const view = evidencePanelView({ ...base, error: "<img src=x onerror=alert(1)>" });
    assert.deepEqual(view.box, { kind: "error", title: "Evidence Ledger non fiable", text: "<img src=x onerror=alert(1)>" });
  });
});

describe("buttons", () => {
  const base = { hasInvoke: true, busy: false, ledger: null, ready: "" };
  const enabled = (moment) =>
    Object.entries(evidenceButtonStates({ ...base, ...moment }))
      .filter(([, disabled]) => !disabled)
      .map(([id]) => id)
      .sort();
  const CASES = [
    ["outside the window only export of a held ledger", { hasInvoke: false, ledger: ledgerOf(1), ready: "board_observed" }, ["copyEvidenceLedgerBtn", "downloadEvidenceLedgerBtn"]],
    ["busy blocks every backend action", { busy: true, ledger: ledgerOf(1), ready: "board_observed" }, ["copyEvidenceLedgerBtn", "downloadEvidenceLedgerBtn"]],
    ["no ledger after a refused load: only the check", {}, ["refreshEvidenceLedgerBtn"]],
    ["an empty ledger cannot be reset", { ledger: ledgerOf(0), ready: "board_observed" }, ["appendEvidenceBtn", "copyEvidenceLedgerBtn", "downloadEvidenceLedgerBtn", "refreshEvidenceLedgerBtn"]],
    ["a held ledger with entries", { ledger: ledgerOf(2) }, ["clearEvidenceLedgerBtn", "copyEvidenceLedgerBtn", "downloadEvidenceLedgerBtn", "refreshEvidenceLedgerBtn"]],
    ["an invalid chain is never exported", { ledger: ledgerOf(2, { verification: { chain_valid: "true" } }) }, ["clearEvidenceLedgerBtn", "refreshEvidenceLedgerBtn"]],
  ];
  for (const [name, moment, expected] of CASES) test(name, () => assert.deepEqual(enabled(moment), expected.sort()));
});

describe("summary and entries", () => {
  test("summary lines abbreviate the head 14…8", () => {
    assert.deepEqual(evidenceSummaryLines(ledgerOf(2)), [
      "ledger-0123456789abcdef01234567",
      "2 entrée(s) vérifiée(s) · ajouts chaînés uniquement entre deux réinitialisations",
      `Aucun contenu brut · tête SHA-256 ${HEAD.slice(0, 14)}…${HEAD.slice(-8)}`,
    ]);
    const fresh = evidenceSummaryLines(ledgerOf(0, { ledger_id: null }));
    assert.equal(fresh[0], "Evidence Ledger");
    assert.equal(fresh[2], "Aucun contenu brut · tête SHA-256 aucune");
  });

  test("entries are listed newest first, with fallbacks for missing members", () => {
    const ledger = ledgerOf(2);
    ledger.entries.push({ sequence: 3, event_type: "benchmark_commons_export_recorded" });
    ledger.entries.push({ sequence: 4, actor: null, recorded_at_ms: "soon", integrity: {} });
    const now = Date.UTC(2026, 0, 2, 3, 4, 5);
    const rows = evidenceEntryRows(ledger, now);
    assert.deepEqual(rows.map((row) => row.title), ["4. preuve", "3. Export Benchmark Commons enregistré", "2. Board observé", "1. Board observé"]);
    assert.equal(rows[0].meta, `inconnu · ${new Date(now).toLocaleString("fr-FR")}`);
    assert.equal(rows[0].digest, "SHA-256 absente");
    assert.equal(rows[2].meta, `Board Observer · ${new Date(Date.UTC(2026, 6, 28, 10, 1)).toLocaleString("fr-FR")}`);
    assert.equal(rows[3].digest, `SHA-256 ${"0".repeat(12)}…${"0".repeat(8)}`);
  });

  test("copied and downloaded text is two-space JSON with a final newline", () => {
    assert.equal(evidenceLedgerJsonText({ a: [1] }), '{\n  "a": [\n    1\n  ]\n}\n');
  });
});

describe("download name", () => {
  const CASES = [
    ["the ledger id", "ledger-0123456789abcdef01234567", "ledger-0123456789abcdef01234567.json"],
    ["no id yet", null, "kelvanor-evidence-ledger.json"],
    ["a folder climb", "../../.bashrc", "bashrc.json"],
    ["separators and markup", "a/b\\c<d>", "a-b-c-d.json"],
    ["only dots", "..", "kelvanor-evidence-ledger.json"],
    ["an empty id", "", "kelvanor-evidence-ledger.json"],
    ["a number", 42, "kelvanor-evidence-ledger.json"],
    ["a very long id", "x".repeat(500), `${"x".repeat(96)}.json`],
  ];
  for (const [name, id, expected] of CASES) test(name, () => assert.equal(evidenceDownloadName({ ledger_id: id }), expected));
});

describe("Markdown summary", () => {
  test("nothing without a ledger", () => assert.equal(evidenceLedgerMarkdown(null), ""));

  test("a fresh ledger", () => {
    const ledger = ledgerOf(0, { ledger_id: null });
    delete ledger.verification.entries_verified;
    assert.equal(
      evidenceLedgerMarkdown(ledger),
      [
        "# Evidence Ledger non initialisé",
        "",
        "- Chaîne valide : oui",
        "- Preuves vérifiées : 0",
        "- Contenu brut stocké : non",
        "- Exécution autorisée par ce journal : non",
        "",
        "## Entrées",
        "Aucune entrée.",
        "",
        "Tête SHA-256 : aucune",
      ].join("\n"),
    );
  });

  test("the canned ledger lists its three steps in ledger order", () => {
    const text = evidenceLedgerMarkdown(cannedEvidenceLedger());
    const lines = text.split("\n");
    assert.equal(lines[0], "# Evidence Ledger ledger-demo-vodavo-dizu");
    assert.deepEqual(lines.slice(8, 14), [
      "1. Board observé",
      "   - Auteur : Board Observer",
      "   - Niveau : remote_response_digest",
      `   - Source SHA-256 : ${"1".repeat(64)}`,
      `   - Entrée SHA-256 : ${"a".repeat(64)}`,
      "   - Décision humaine : not_recorded",
    ]);
    assert.equal(lines.at(-1), `Tête SHA-256 : ${"c".repeat(64)}`);
  });
});

describe("canned ledger", () => {
  test("entries chain to each other and the head is the last digest", () => {
    const ledger = cannedEvidenceLedger();
    assert.equal(ledger.entries[0].previous_digest, null);
    for (let i = 1; i < ledger.entries.length; i += 1) {
      assert.equal(ledger.entries[i].previous_digest, ledger.entries[i - 1].integrity.digest);
    }
    assert.equal(ledger.head_digest, ledger.entries.at(-1).integrity.digest);
    assert.equal(ledger.test_mode, true);
  });
});

describe("source documents", () => {
  const scoreboard = { task: { id: "task-a" } };
  const compass = { scope: { task_id: "task-b" } };
  const attempts = [{ n: 1, ok: true }, { n: 2, ok: false }, { n: 3, ok: true }, { n: 4, ok: false }];
  const functions = {
    tolvenarStackSelectedTaskId: () => "task-a",
    tolvenarStackAttemptsForTask: (task) => (task === "task-a" ? attempts : []),
    tolvenarStackRunResult: (attempt) => (attempt.ok ? attempt : null),
    tolvenarStackFailureReceipt: (attempt) => (attempt.ok ? null : attempt),
    tolvenarStackScoreboardResult: () => scoreboard,
    tolvenarStackCompassResult: () => compass,
    workstackArenaResult: () => null,
    selectedTolvenarFinishRun: () => null,
    tolvenarFinishReviewSourceRun: (review) => review.run,
  };
  // Kept reviews, oldest first: the newest points at a run of another task,
  // the one before at a run no longer stored.
  const reviews = [{ n: 1, run: { task: { id: "task-a" } } }, { n: 2, run: null }, { n: 3, run: { task: { id: "task-b" } } }];
  const held = {
    readBoardObserver: () => ({ board: 1 }),
    readCapabilityRouter: () => null,
    readTolvenarStackFinishReviews: () => reviews,
  };
  const ctx = { readers: { ...functions, ...held } };
  const CASES = [
    ["board observation as held", "board_observed", { board: 1 }],
    ["no compiled plan", "workstack_compiled", null],
    ["no router result", "capability_routing_proposed", null],
    ["an experiment that is undefined", "tolvenar_experiment_compiled", null],
    ["newest accepted run of the selected task", "tolvenar_stack_run_verified", attempts[2]],
    ["newest failure receipt of the selected task", "tolvenar_stack_failure_recorded", attempts[3]],
    ["a scoreboard of the selected task", "tolvenar_stack_scoreboard_compiled", scoreboard],
    ["a compass of another task", "tolvenar_stack_compass_compiled", null],
    ["newest kept review whose run is in the selected task", "tolvenar_stack_finish_review_recorded", reviews[0]],
    ["an arena result its view refused", "workstack_arena_codex_pilot_verified", null],
    ["a view not on the page", "tolvenar_isolation_probed", null],
    ["a receipt type the page never records", "local_action_execution_recorded", null],
  ];
  for (const [name, type, expected] of CASES) test(name, () => assert.deepEqual(evidenceSourceDocument(type, ctx), expected));

  test("the review of the run chosen in the finish panel comes first", () => {
    const chosen = { n: 9 };
    const withRun = {
      ...ctx,
      readers: { ...functions, selectedTolvenarFinishRun: () => ({ run_id: "r" }), tolvenarFinishReviewForRun: () => chosen },
    };
    assert.equal(evidenceSourceDocument("tolvenar_stack_finish_review_recorded", withRun), chosen);
  });
});
