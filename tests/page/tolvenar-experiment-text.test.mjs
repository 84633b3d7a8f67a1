// The experiment panel's rules: its labels, the compile request it sends,
// the page's acceptance of a compile result, what the panel shows in each
// state and the Markdown protocol. The two compile results are answers the
// backend's compile command wrote, one with a sealed suite and one without.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import {
  TRUTH_LINE,
  compileReplyAccepted,
  compileRequest,
  defaultStacksFor,
  experimentMarkdown,
  experimentPanelView,
  experimentResultView,
  tolvenarBlockerLabel,
  tolvenarRoleLabel,
  tolvenarStackLabel,
} from "../../src/app/tolvenar/experiment-text.js";

const fixture = (name) => JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8"));
const SEALED = fixture("tolvenar-compile-sealed.json");
const UNSEALED = fixture("tolvenar-compile-unsealed.json");
const PLAN = { workstack_id: "ws-1" };
const ROUTING = { routing: { status: "proposal_complete" } };
const DEFAULT_STACKS = ["codex-solo", "claude-solo", "hermes-codex-claude"];

function edited(doc, edit) {
  const copy = structuredClone(doc);
  edit(copy);
  return copy;
}

describe("labels", () => {
  test("known keys read in French, anything else comes back unchanged", () => {
    const rows = [
      [tolvenarStackLabel, "hermes-codex-claude", "Hermes planifie, Codex construit, Claude vérifie"],
      [tolvenarStackLabel, "ollama-local", "Modèle Ollama local"],
      [tolvenarStackLabel, "autre", "autre"],
      [tolvenarBlockerLabel, "three_seeds_required_for_scientific_claim", "trois seeds requis pour une affirmation scientifique"],
      [tolvenarBlockerLabel, "hidden_suite_not_isolated", "suite cachée locale non isolée des workers"],
      [tolvenarBlockerLabel, "toString", "toString"],
      [tolvenarRoleLabel, "independent_verifier", "Évaluateur indépendant"],
      [tolvenarRoleLabel, undefined, undefined],
    ];
    for (const [label, key, wanted] of rows) assert.equal(label(key), wanted, `${label.name}(${key})`);
  });
});

describe("default stacks", () => {
  const routing = (found) => ({ candidates: ["codex-cli:linux_native", "claude-code:linux_native", "hermes-agent:linux_native"].map((id) => ({ id, available: found.includes(id.split(":")[0]) })) });
  const cases = [
    ["every capability found", routing(["codex-cli", "claude-code", "hermes-agent"]), ["codex-solo", "claude-solo", "hermes-codex-claude"]],
    ["Hermes absent", routing(["codex-cli", "claude-code"]), ["codex-solo", "claude-solo"]],
    ["only Claude Code", routing(["claude-code"]), ["claude-solo"]],
    ["nothing found", routing([]), []],
    ["no routing yet", null, ["codex-solo", "claude-solo", "hermes-codex-claude"]],
  ];
  for (const [label, given, expected] of cases) test(label, () => assert.deepEqual(defaultStacksFor(given), expected));
});

describe("compile request", () => {
  test("empty selectors take their defaults and the local model goes only with the local stack", () => {
    assert.deepEqual(compileRequest({ benchmark: "", claim: "", seeds: "", stacks: ["codex-solo", "claude-solo"], candidateId: "local-model:ollama_native:qwen3:8b" }, PLAN, ROUTING), {
      schema: "kelvanor.tolvenar_compile_request.v1",
      benchmark_id: "vodavo-dizu-v1",
      workstack: PLAN,
      capability_routing: ROUTING,
      claim_level: "exploratory",
      seed_count: 3,
      candidate_stacks: ["codex-solo", "claude-solo"],
      ollama_candidate_id: null,
    });
    const local = compileRequest({ benchmark: "vodavo-dizu-v1", claim: "scientific", seeds: "1", stacks: ["codex-solo", "ollama-local"], candidateId: "local-model:ollama_native:qwen3:8b" }, PLAN, ROUTING);
    assert.equal(local.claim_level, "scientific");
    assert.equal(local.seed_count, 1);
    assert.equal(local.ollama_candidate_id, "local-model:ollama_native:qwen3:8b");
  });
});

describe("compile result acceptance", () => {
  test("the backend's answers are kept; an answer that started anything or lacks its experiment is not", () => {
    assert.equal(compileReplyAccepted(SEALED), true);
    assert.equal(compileReplyAccepted(UNSEALED), true);
    // The page does not look at the network flag.
    assert.equal(compileReplyAccepted(edited(SEALED, (r) => (r.network_called = true))), true);
    const refused = [
      ["schema", (r) => (r.schema = "kelvanor.tolvenar_compile_result.v2")],
      ["execution started", (r) => (r.execution_started = true)],
      ["agents started as text", (r) => (r.agents_started = "oui")],
      ["worktrees created as a number", (r) => (r.worktrees_created = 1)],
      ["repository modified", (r) => (r.repository_modified = true)],
      ["no experiment", (r) => delete r.experiment],
      ["experiment schema", (r) => (r.experiment.schema = "autre")],
    ];
    for (const [name, edit] of refused) assert.equal(compileReplyAccepted(edited(SEALED, edit)), false, name);
    assert.equal(compileReplyAccepted(null), false);
  });
});

describe("panel states", () => {
  const base = { native: true, plan: PLAN, routing: ROUTING, busy: false, error: "", result: null, stacks: DEFAULT_STACKS, candidateId: "" };
  const ready = edited(SEALED, (r) => {
    r.experiment.readiness.selected_claim_ready = true;
    r.experiment.readiness.blockers = [];
  });

  test("each row of the state table, first match first", () => {
    const rows = [
      ["no plan, even with a routing", { plan: null }, "Workstack requise", { text: /^Compile d'abord une Workstack/ }],
      ["no routing", { routing: null }, "routage requis", { text: /^Compile d'abord une Workstack/ }],
      ["outside the application", { native: false, result: SEALED }, "app native requise", { text: /^Le compilateur Tolvenar signé est disponible uniquement/ }],
      ["a demo result", { native: false, result: { ...ready, test_mode: true } }, "exploratoire prêt", {}],
      ["compiling", { busy: true, error: "Refus." }, "préflight local", { text: /^Vérification du starter/ }],
      ["refused", { error: "Error: réponse native Tolvenar non conforme au préflight" }, "préflight refusé", {}],
      ["one stack", { stacks: ["codex-solo"] }, "deux stacks requises", { text: /^Sélectionne au moins deux stacks/ }],
      ["local stack without a model", { stacks: [...DEFAULT_STACKS, "ollama-local"] }, "modèle local requis", { text: /^Sélectionne un modèle Ollama installé/ }],
      ["local stack with its model", { stacks: ["codex-solo", "ollama-local"], candidateId: "local-model:ollama_native:qwen3:8b" }, "prêt à préparer", { text: /^Le préflight appliquera/ }],
      ["blocked result", { result: SEALED }, "préflight bloqué", {}],
      ["ready exploratory result", { result: ready }, "exploratoire prêt", {}],
      ["ready scientific result", { result: edited(ready, (r) => (r.experiment.claim_level = "scientific")) }, "scientifique prêt", {}],
    ];
    for (const [name, change, label, { text }] of rows) {
      const view = experimentPanelView({ ...base, ...change });
      assert.equal(view.label, label, name);
      if (text) assert.match(view.text, text, name);
    }
    assert.deepEqual(experimentPanelView({ ...base, error: "Refus." }).failure, ["Expérience non préparée", "Refus."]);
  });

  test("which buttons are enabled", () => {
    const buttons = (change) => {
      const view = experimentPanelView({ ...base, ...change });
      return [view.compileDisabled, view.copyDisabled, view.clearDisabled];
    };
    const rows = [
      ["ready to compile", {}, [false, true, true]],
      ["outside the application, plan and routing held", { native: false }, [true, true, true]],
      ["no routing", { routing: null }, [true, true, true]],
      ["one stack", { stacks: ["claude-solo"] }, [true, true, true]],
      ["local stack without a model", { stacks: ["codex-solo", "ollama-local"] }, [true, true, true]],
      ["compiling", { busy: true, error: "x" }, [true, true, true]],
      ["a failure held: clear stays usable", { error: "Refus." }, [false, true, false]],
      ["a result held", { result: SEALED }, [false, false, false]],
    ];
    for (const [name, change, wanted] of rows) assert.deepEqual(buttons(change), wanted, name);
  });
});

describe("result view", () => {
  test("a sealed suite's result: summary, weights, both warnings and the stacks with their bindings", () => {
    const view = experimentResultView(SEALED);
    assert.deepEqual(view.summary, [SEALED.experiment.experiment_id, "vodavo-dizu-v1 · 3 seed(s) · starter scellé", "Exploratoire bloqué · scientifique bloqué"]);
    assert.deepEqual(view.weights, [
      ["Résultat", "50%"],
      ["Efficacité", "20%"],
      ["Vitesse", "15%"],
      ["Coût", "15%"],
    ]);
    assert.deepEqual(view.warnings, [
      "Bloqué : routage incomplet",
      "Suite privée réservée au holdout Ollama après gel du code ; non fournie au pilote ou à Codex. Familles de checks publiques et vault même-utilisateur : aucune conclusion scientifique autorisée.",
    ]);
    assert.deepEqual(view.stacks[0], {
      available: true,
      label: "Codex CLI seul",
      bindings: "Exécutant : codex-cli:linux_native · Évaluateur indépendant : Evaluateur deterministe Tolvenar",
      state: "protocole attribué",
    });
    assert.equal(view.truth, TRUTH_LINE);
  });

  test("the suite's status decides the second warning; a stack without a candidate says so", () => {
    assert.deepEqual(experimentResultView(UNSEALED).warnings.at(-1), "Niveau scientifique : tests cachés non scellés, aucune conclusion scientifique autorisée.");
    const sealedElsewhere = edited(UNSEALED, (r) => {
      r.experiment.protocol.hidden_suite.status = "sealed";
      r.experiment.readiness.blockers = [];
    });
    assert.deepEqual(experimentResultView(sealedElsewhere).warnings, []);
    const missing = edited(SEALED, (r) => {
      const stack = r.experiment.candidate_stacks[1];
      stack.available = false;
      stack.bindings[0].candidate = null;
      stack.blockers = ["missing_worker"];
      r.experiment.candidate_stacks.push({ key: "hermes-codex-claude", available: false, bindings: [], blockers: [] });
    });
    const rows = experimentResultView(missing).stacks;
    assert.equal(rows[1].bindings.split(" · ")[0], "Exécutant : indisponible");
    assert.equal(rows[1].state, "exécutant indisponible");
    assert.deepEqual([rows[2].bindings, rows[2].state], ["Aucune affectation", "bloquée"]);
  });
});

describe("Markdown protocol", () => {
  test("a result with nothing run after it", () => {
    const e = SEALED.experiment;
    assert.equal(
      experimentMarkdown(SEALED),
      [
        "# Tolvenar · vodavo-dizu-v1",
        "",
        `- Expérience : ${e.experiment_id}`,
        "- Niveau demandé : exploratoire",
        "- Seeds identiques : 17011, 17029, 17047",
        "- Starter scellé : oui",
        "- Tests holdout scellés : oui, dans le vault local",
        "- Suite privée locale : lue seulement après gel du code, familles de checks publiques",
        "- Préflight exploratoire : bloqué",
        "- Préflight scientifique : bloqué",
        "- Workspaces frais : non préparés pour ce préflight",
        "- Backend d'isolation : non vérifié",
        "- Chromium isolé : non vérifié",
        "- Pilote technique isolé : non exécuté",
        "- Candidat Ollama local : non exécuté",
        "- Stack candidate exécutée : non",
        "- Blocages : routage incomplet",
        "- Score : résultat 50% · efficacité 20% · vitesse 15% · coût 15%",
        "- Coût inconnu traité comme zéro : non",
        "- Agent CLI candidat lancé : non",
        "- Modèle local candidat lancé : non",
        "- Scores calculés : non",
        "- Vainqueur déclaré : non",
        "",
        "## Stacks candidates",
        "- Codex CLI seul : disponible",
        "- Claude Code seul : disponible",
        "",
        `Protocole SHA-256 : ${e.protocol_digest}`,
        `Expérience SHA-256 : ${e.integrity.digest}`,
      ].join("\n"),
    );
  });

  test("the later panels' accepted results fill their lines; no experiment gives no text", () => {
    const later = {
      sandboxMatches: true,
      sandboxReceipt: { workspaces_total: 6 },
      isolation: { selected_backend: "linux-bwrap-native", readiness: { isolation_backend_ready: true } },
      runtime: { readiness: { runtime_ready: true } },
      pilot: { schema: "pilote" },
      // The model sits in the result's candidate member, as the backend writes it.
      candidate: { candidate: { model_ref: "qwen3:8b" } },
    };
    const lines = experimentMarkdown(UNSEALED, later).split("\n");
    assert.deepEqual(lines.slice(6, 16), [
      "- Tests holdout scellés : non",
      "- Suite privée locale : absente",
      "- Préflight exploratoire : bloqué",
      "- Préflight scientifique : bloqué",
      "- Workspaces frais : 6 préparés, sans exécution",
      "- Backend d'isolation : linux-bwrap-native (canari vérifié)",
      "- Chromium isolé : canari headless vérifié sans réseau",
      "- Pilote technique isolé : worker de référence + évaluateur visible vérifiés",
      "- Candidat Ollama local : qwen3:8b généré, structure 7/7, visible 39/39, holdout 5/5",
      "- Stack candidate exécutée : oui, adaptateur local prompt-only",
    ]);
    assert.equal(lines[20], "- Modèle local candidat lancé : oui");
    // A receipt for another experiment does not count as prepared workspaces.
    assert.equal(experimentMarkdown(UNSEALED, { ...later, sandboxMatches: false }).split("\n")[10], "- Workspaces frais : non préparés pour ce préflight");
    const free = edited(UNSEALED, (r) => (r.experiment.readiness.blockers = []));
    assert.equal(experimentMarkdown(free).split("\n")[16], "- Blocages : aucun");
    assert.equal(experimentMarkdown({ schema: "x" }), "");
    assert.equal(experimentMarkdown(null), "");
  });
});
