// The board observer and work card composer panels' pure rules, drawn from
// documents the backend's own tests pin: the fixture board and the compile
// result the composer makes of its second card.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import {
  acceptBoardObserverResult,
  boardObservedStatus,
  boardObserverButtons,
  boardObserverPanelView,
  boardObserverRequest,
} from "../../src/app/workstack/board-observer-text.js";
import {
  acceptCompileResult,
  cardPreparedStatus,
  compileRequest,
  composerButtons,
  composerPanelView,
  findSnapshotCard,
  selectedCardView,
  workstackMarkdown,
} from "../../src/app/workstack/composer-text.js";

const root = process.env.KELVANOR_SOURCE_DIR ?? process.cwd();
const fixture = (name) => JSON.parse(readFileSync(join(root, "desktop/tests/fixtures/workstack", name), "utf8"));
const BOARD = fixture("board_observer_result.json");
const COMPILED = fixture("compile_result.json");
const clone = (value) => structuredClone(value);

function boardWith(change) {
  const board = clone(BOARD);
  change(board.snapshot);
  return board;
}

describe("board observer", () => {
  test("the request carries the trimmed fields; a blank field gives none", () => {
    assert.deepEqual(boardObserverRequest({ url: " https://planka.exemple.fr/ ", boardId: "\tboard-demo\n", apiKey: " k\tey " }), {
      schema: "kelvanor.board_observer_request.v1",
      adapter: "planka",
      instance_url: "https://planka.exemple.fr/",
      board_id: "board-demo",
      api_key: "k\tey",
      timeout_seconds: 12,
    });
    for (const fields of [
      { url: "https://p", boardId: "b", apiKey: "  " },
      { url: "\u00a0", boardId: "b", apiKey: "k" },
      { url: "https://p", boardId: undefined, apiKey: "k" },
    ]) {
      assert.equal(boardObserverRequest(fields), null);
    }
  });

  test("only a complete read-only observer result is accepted", () => {
    assert.equal(acceptBoardObserverResult(BOARD), BOARD);
    for (const answer of [
      null,
      "texte",
      { ...BOARD, schema: "kelvanor.board_observer_result.v2" },
      { ...BOARD, read_only: false },
      { ...BOARD, snapshot: undefined },
    ]) {
      assert.throws(() => acceptBoardObserverResult(answer), { message: "réponse native incomplète" });
    }
    assert.equal(boardObservedStatus(BOARD), "Board observé : 4 carte(s), aucune écriture");
    assert.equal(boardObservedStatus({ snapshot: {} }), "Board observé : 0 carte(s), aucune écriture");
  });

  test("buttons follow the shell, the busy flag, the fields and what is held", () => {
    const full = { url: "https://p", boardId: "b", apiKey: "k" };
    const blank = { url: " ", boardId: "\t", apiKey: "" };
    const cases = [
      [{ hasInvoke: true, busy: false, fields: full }, { observe: true, copy: false, clear: true }],
      [{ hasInvoke: true, busy: false, fields: { ...full, apiKey: "   " } }, { observe: false, copy: false, clear: true }],
      [{ hasInvoke: true, busy: false, fields: blank }, { observe: false, copy: false, clear: false }],
      [{ hasInvoke: false, busy: false, fields: full }, { observe: false, copy: false, clear: true }],
      [{ hasInvoke: true, busy: true, fields: full, result: BOARD }, { observe: false, copy: true, clear: false }],
      [{ hasInvoke: true, busy: false, fields: blank, error: "refus" }, { observe: false, copy: false, clear: true }],
      [{ hasInvoke: true, busy: false, fields: blank, result: BOARD }, { observe: false, copy: true, clear: true }],
    ];
    for (const [input, expected] of cases) assert.deepEqual(boardObserverButtons(input), expected, JSON.stringify(input));
  });

  test("the first case that holds decides the state and the box", () => {
    const demo = { ...clone(BOARD), test_mode: true };
    const cases = [
      [{ hasInvoke: false, result: BOARD }, "native", "app native requise"],
      [{ hasInvoke: false, result: demo }, "snapshot", "2 prêtes · lecture seule"],
      [{ hasInvoke: true, busy: true, error: "x" }, "busy", "lecture en cours"],
      [{ hasInvoke: true, error: "Connexion au board Planka impossible." }, "error", "lecture refusée"],
      [{ hasInvoke: true }, "empty", "non configuré"],
      [{ hasInvoke: true, result: BOARD }, "snapshot", "2 prêtes · lecture seule"],
    ];
    for (const [input, kind, state] of cases) {
      const view = boardObserverPanelView(input);
      assert.equal(view.kind, kind, JSON.stringify(input));
      assert.equal(view.state, state, JSON.stringify(input));
    }
    assert.equal(
      boardObserverPanelView({ hasInvoke: false }).text,
      "Le Board Observer est disponible uniquement dans l'application Windows/Linux, jamais dans la page web.",
    );
  });

  test("the summary lists at most six ready cards in the board's words", () => {
    const summary = boardObserverPanelView({ hasInvoke: true, result: BOARD }).summary;
    assert.equal(summary.title, "Kelvanor Workstack");
    assert.equal(summary.origin, "https://planka.exemple.fr/ · SHA-256 9f86d081884c7d…b0f00a08");
    assert.deepEqual(summary.figures, [
      ["Colonnes", 6],
      ["Cartes", 4],
      ["Prêtes agent", 2],
      ["Incomplètes", 2],
    ]);
    assert.deepEqual(summary.cards, [
      { name: "Construire Vodavo Dizu v1", sourceKey: "planka:card-ready-1", contract: "contrat complet" },
      { name: "Auditer le rendu Android", sourceKey: "planka:card-ready-2", contract: "manque : limites d'autorisation" },
    ]);
    assert.equal(summary.noReadyCard, "");
    assert.equal(summary.warnings, "À vérifier : colonne Done absente · contrats de carte incomplets");

    const seven = boardWith((snapshot) => {
      const ready = snapshot.cards[0];
      snapshot.cards = Array.from({ length: 7 }, (_, index) => ({ ...ready, source_key: `planka:c${index}` }));
      snapshot.cards[6] = { ...snapshot.cards[6], name: "", contract: { status: "incomplete", missing: [] } };
      snapshot.cards[5] = { ...snapshot.cards[5], name: "", contract: { status: "incomplete", missing: [] } };
      snapshot.warnings = ["colonne_maison"];
      snapshot.board = {};
      snapshot.source = {};
      snapshot.evidence = {};
    });
    const many = boardObserverPanelView({ hasInvoke: true, result: seven });
    assert.equal(many.state, "7 prêtes · lecture seule");
    assert.equal(many.summary.cards.length, 6);
    assert.deepEqual(many.summary.cards[5], { name: "Carte sans titre", sourceKey: "planka:c5", contract: "manque : contrat" });
    assert.equal(many.summary.title, "Board Planka");
    assert.equal(many.summary.origin, "instance locale · SHA-256 non disponible");
    assert.equal(many.summary.warnings, "À vérifier : colonne_maison");

    const one = boardWith((snapshot) => snapshot.cards.splice(0, 1));
    assert.equal(boardObserverPanelView({ hasInvoke: true, result: one }).state, "1 prête · lecture seule");
    const none = boardWith((snapshot) => {
      snapshot.cards = snapshot.cards.slice(2);
      snapshot.warnings = [];
    });
    const empty = boardObserverPanelView({ hasInvoke: true, result: none });
    assert.equal(empty.state, "0 prête · lecture seule");
    assert.deepEqual(empty.summary.cards, []);
    assert.equal(empty.summary.noReadyCard, "Aucune carte n'est actuellement dans une colonne Ready for Agent reconnue.");
    assert.equal(empty.summary.warnings, "");
  });
});

describe("board observer warnings", () => {
  // The warning names the board's own columns that were not recognised, so
  // the user knows which one to rename.
  test("unrecognised columns are named, the rest counted", () => {
    const lane = (name, work_state = "unmapped") => ({ source_id: name, name, source_type: "active", position: 1, work_state });
    const cases = [
      [[lane("Revue", "review_required"), lane("Sprint 12"), lane(" À faire ")], "À vérifier : colonnes non reconnues : « Sprint 12 », « À faire »"],
      [[lane("")], "À vérifier : colonnes non reconnues : « sans nom »"],
      [Array.from({ length: 8 }, (_, index) => lane(`C${index}`)), "À vérifier : colonnes non reconnues : « C0 », « C1 », « C2 », « C3 », « C4 », « C5 » et 2 autres"],
      [[], "À vérifier : colonnes non reconnues"],
    ];
    for (const [lanes, text] of cases) {
      const board = boardWith((snapshot) => {
        snapshot.lanes = lanes;
        snapshot.warnings = ["unmapped_lanes"];
      });
      assert.equal(boardObserverPanelView({ hasInvoke: true, result: board }).summary.warnings, text);
    }
  });
});

describe("work card composer", () => {
  const card = BOARD.snapshot.cards[1];

  test("a card is copied out of the snapshot, never shared with it", () => {
    const board = clone(BOARD);
    const chosen = findSnapshotCard(board, "planka:card-ready-2");
    assert.deepEqual(chosen, card);
    chosen.contract.missing.push("changed");
    assert.deepEqual(board.snapshot.cards[1].contract.missing, ["permission_boundary"]);
    assert.equal(findSnapshotCard(board, "planka:absent"), null);
    assert.equal(findSnapshotCard(null, "planka:card-ready-2"), null);
    assert.equal(cardPreparedStatus(chosen), "Carte préparée : Auditer le rendu Android");
    assert.equal(cardPreparedStatus({ source_key: "planka:x", name: "" }), "Carte préparée : planka:x");
  });

  test("the request sends the context as typed and the chosen priority", () => {
    assert.deepEqual(compileRequest(card, undefined, ""), {
      schema: "kelvanor.workstack_compile_request.v1",
      card,
      local_context: "",
      priority: "balanced",
    });
    assert.equal(compileRequest(card, "  notes \n", "speed").local_context, "  notes \n");
  });

  test("only a complete compile result that started nothing is accepted", () => {
    assert.equal(acceptCompileResult(COMPILED), COMPILED);
    for (const answer of [
      undefined,
      { ...COMPILED, schema: "kelvanor.workstack_compile_result.v0" },
      { ...COMPILED, execution_started: true },
      { ...COMPILED, plan: null },
    ]) {
      assert.throws(() => acceptCompileResult(answer), { message: "réponse native incomplète" });
    }
  });

  test("buttons and the panel's case follow the card, the shell and the plan", () => {
    const cases = [
      [{ hasInvoke: true }, "empty", "aucune carte", { compile: false, copy: false, clear: false }],
      [{ hasInvoke: false, card }, "native", "app native requise", { compile: false, copy: false, clear: true }],
      [{ hasInvoke: false, card, result: { ...COMPILED, test_mode: true } }, "plan", "bloqué", { compile: false, copy: true, clear: true }],
      [{ hasInvoke: true, card, busy: true }, "busy", "compilation", { compile: false, copy: false, clear: false }],
      [{ hasInvoke: true, card, error: "Priorite Workstack inconnue." }, "error", "plan refusé", { compile: true, copy: false, clear: true }],
      [{ hasInvoke: true, card }, "ready", "prêt à compiler", { compile: true, copy: false, clear: true }],
      [{ hasInvoke: true, card, result: COMPILED }, "plan", "bloqué", { compile: true, copy: true, clear: true }],
    ];
    for (const [input, kind, state, buttons] of cases) {
      const view = composerPanelView(input);
      assert.equal(view.kind, kind, JSON.stringify(input).slice(0, 80));
      assert.equal(view.state, state);
      assert.deepEqual(composerButtons(input), buttons, state);
    }
    const ready = clone(COMPILED);
    ready.plan.readiness = { ready: true, blockers: [] };
    assert.equal(composerPanelView({ hasInvoke: true, card, result: ready }).state, "prêt pour validation");
    assert.equal(
      composerPanelView({ hasInvoke: true, card, result: ready }).summary.blockers,
      "Aucun blocage contractuel. Aucune exécution lancée ; une validation humaine reste obligatoire.",
    );
  });

  test("the card slot names the card and its contract in the board's words", () => {
    assert.equal(selectedCardView(null).text, "Choisis “Préparer” sur une carte Ready for Agent du Board Observer.");
    assert.deepEqual(selectedCardView(card), {
      empty: false,
      name: "Auditer le rendu Android",
      detail: "planka:card-ready-2 · incomplet : limites d'autorisation",
    });
    assert.equal(selectedCardView(BOARD.snapshot.cards[0]).detail, "planka:card-ready-1 · contrat complet");
    assert.deepEqual(selectedCardView({ source_key: "planka:x", contract: { status: "incomplete", missing: [] } }), {
      empty: false,
      name: "Carte sans titre",
      detail: "planka:x · incomplet : à vérifier",
    });
  });

  test("the plan summary labels blockers, roles, actions and stages", () => {
    const result = clone(COMPILED);
    result.plan.readiness.blockers.push("review_owner");
    const summary = composerPanelView({ hasInvoke: true, card, result }).summary;
    assert.equal(summary.id, COMPILED.plan.workstack_id);
    assert.equal(summary.scope, "Confidentialité · plan uniquement · gate humaine obligatoire");
    assert.equal(summary.digest, `SHA-256 ${COMPILED.plan.integrity.digest.slice(0, 14)}…${COMPILED.plan.integrity.digest.slice(-8)}`);
    assert.equal(summary.blockers, "Bloqué : limites d'autorisation manquantes · review_owner");
    assert.deepEqual(summary.stages, [
      { role: "1. Propriétaire humain", action: "Confirmer le périmètre", status: "requis" },
      { role: "2. Planificateur", action: "Produire un plan borné", status: "après validation" },
      { role: "3. Exécutant", action: "Produire dans un espace isolé", status: "après validation" },
      { role: "4. Vérificateur indépendant", action: "Relancer les critères d'acceptation", status: "après validation" },
      { role: "5. Propriétaire humain", action: "Approuver la fusion ou la livraison", status: "après validation" },
    ]);
  });

  test("the Markdown summary has its fixed lines and no context", () => {
    assert.equal(
      workstackMarkdown(COMPILED),
      [
        `# Workstack ${COMPILED.plan.workstack_id}`,
        "",
        "- Objectif : Auditer le rendu Android",
        "- Source : planka:card-ready-2",
        "- Statut : blocked",
        "- Priorité : Confidentialité",
        "- Exécution : désactivée",
        "- Contexte brut exporté : non",
        "- Gate humaine : obligatoire",
        "- Blocages : limites d'autorisation manquantes",
        "",
        "## Étapes",
        "1. Propriétaire humain · Confirmer le périmètre · requis",
        "2. Planificateur · Produire un plan borné · non démarré",
        "3. Exécutant · Produire dans un espace isolé · non démarré",
        "4. Vérificateur indépendant · Relancer les critères d'acceptation · non démarré",
        "5. Propriétaire humain · Approuver la fusion ou la livraison · non démarré",
        "",
        `SHA-256 : ${COMPILED.plan.integrity.digest}`,
      ].join("\n"),
    );
    assert.equal(workstackMarkdown(null).split("\n")[0], "# Workstack draft");
    assert.match(workstackMarkdown(null), /- Objectif : non renseigné\n- Source : inconnue\n- Statut : inconnu\n/);
    assert.match(workstackMarkdown(null), /SHA-256 : non disponible$/);
  });
});
