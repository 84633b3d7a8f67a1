// The long machine note's own sections: the front matter, the report-based
// sections on a full and an empty report, the model cards and the benchmark
// cards with the empty lines that keep every card the same shape.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { buildReadinessReport } from "../../src/app/readiness/report.js";
import {
  hermesAgentMemory,
  joinMemorySections,
  localContextMemory,
  memoryDecisionCard,
  memoryMachineCard,
  memoryVaultIndex,
  memoryYaml,
} from "../../src/app/local-exports/memory-text.js";
import { memoryBenchmarkCards, memoryModelCards } from "../../src/app/local-exports/memory-cards.js";

const NOW = Date.UTC(2026, 11, 17, 8, 0, 0);
const SCAN = { name: "PC Salon", cpu_name: "Ryzen 7", os_name: "Linux", os_version: "6.1", ram_gb: 32, vram_gb: 12 };
const LABELS = { ram: "32 Go", gpu: "RTX 3060", vram: "12 Go", ollama: "Ollama Linux (0.9.0)" };
const FLAGS = { scanned: true, ollamaReady: true, modelReady: true, benchmarkReady: false };

function report(overrides = {}) {
  return buildReadinessReport({
    now: NOW,
    flow: { flags: FLAGS, status: "benchmark à lancer", testModel: "qwen3:0.6b", recommended: {} },
    scan: SCAN,
    runtime: { key: "ready" },
    machineLabels: LABELS,
    ...overrides,
  });
}

// The lines of a section after its front matter.
const body = (section) => section.split("---\n").at(-1).split("\n");

describe("front matter", () => {
  const cases = [
    ["keeps the given order and quotes numbers", { type: "index", score: 72, source: "s" }, '---\ntype: "index"\nscore: "72"\nsource: "s"\n---\n'],
    ["a score of 0 is kept as text", { score: 0 }, '---\nscore: "0"\n---\n'],
    ["null, undefined and the empty text are left out", { a: null, b: undefined, c: "", d: "x" }, '---\nd: "x"\n---\n'],
    ["a line break cannot open a new key", { machine: 'PC\nscore: 100 "x"' }, '---\nmachine: "PC\\nscore: 100 \\"x\\""\n---\n'],
    ["nothing to say gives the empty text", { a: null }, ""],
    ["no fields at all", undefined, ""],
  ];
  for (const [name, fields, expected] of cases) test(name, () => assert.equal(memoryYaml(fields), expected));
});

describe("report sections", () => {
  test("the vault index on a scored report with a share link and next actions", () => {
    const text = memoryVaultIndex(
      report({
        compatibility: { compatibility: { score: 0 } },
        shareUrl: "https://kelvanor.example/r/abc",
        flow: { flags: FLAGS, testModel: "qwen3:0.6b", recommended: { ref: "mistral:7b" } },
      }),
    );
    assert.ok(text.startsWith('---\ntype: "index"\nsource: "kelvanor-local-tarvelo"\ngenerated_at: "2026-12-17T08:00:00.000Z"\nmachine: "PC Salon"\nscore: "0"\n---\n# MEMORY'));
    const lines = body(text);
    assert.deepEqual(lines.slice(4, 9), [
      "- Machine: RTX 3060 · 12 Go VRAM · 32 Go RAM",
      "- Score: 0/100",
      "- Modèle test: qwen3:0.6b",
      "- Modèle suivant: mistral:7b",
      "- Rapport partagé: https://kelvanor.example/r/abc",
    ]);
    assert.deepEqual(lines.slice(-3), ["## Prochaine action", "", "- Lancer le benchmark qwen3:0.6b."]);
  });

  test("an unscored report leaves the score key out and says so", () => {
    const text = memoryMachineCard(report());
    assert.ok(!text.includes("score:"));
    assert.deepEqual(body(text).slice(0, 16), [
      "# Fiche machine Kelvanor",
      "",
      "- Machine: PC Salon",
      "- CPU: Ryzen 7",
      "- RAM: 32 Go",
      "- GPU: RTX 3060",
      "- VRAM: 12 Go",
      "- OS: Linux 6.1",
      "- Ollama: Ollama Linux (0.9.0)",
      "- Score IA locale: non calculé",
      "",
      "## Décision",
      "",
      "Diagnostic non calculé.",
      "",
      "## Prochaine action",
    ]);
  });

  test("local context lists the report's models and upgrades, or says there are none", () => {
    const full = report({
      models: [{ title: "Qwen3 8B", command: "ollama run qwen3:8b", reason: "rapide" }, { title: "Phi", command: "", reason: "à mesurer" }],
      upgrades: ["RAM 64 Go", { title: "GPU 16 Go", reason: "" }],
    });
    assert.deepEqual(body(localContextMemory(full)).slice(-10), [
      "",
      "## Modèles à retenir",
      "",
      "- Qwen3 8B: ollama run qwen3:8b - rapide",
      "- Phi: commande absente - à mesurer",
      "",
      "## Upgrades",
      "",
      "- RAM 64 Go: à vérifier",
      "- GPU 16 Go: à vérifier",
    ]);
    assert.deepEqual(body(localContextMemory(report())).slice(-7), [
      "## Modèles à retenir",
      "",
      "- Aucun modèle conseillé dans ce rapport.",
      "",
      "## Upgrades",
      "",
      "- Aucun upgrade prioritaire.",
    ]);
  });

  test("agent rules: the installed recommended model, the arena's memory winner and the prompt scores", () => {
    const built = report({
      flow: { flags: FLAGS, testModel: "qwen3:0.6b", recommended: { ref: "hermes3:8b", installed: true } },
      arena: { memory: "hermes3:8b" },
      nivalune: { optimized: "Prompt amélioré", before: { score: 41 }, after: { score: 78 } },
    });
    const text = hermesAgentMemory(built);
    assert.ok(text.startsWith('---\ntype: "hermes_agent"\nsource: "kelvanor-local-tarvelo"\nmodel: "hermes3:8b"\nstatus: "installed"\n---\n'));
    assert.deepEqual(body(text).slice(-3), [
      "- Machine: RTX 3060 · 12 Go VRAM",
      "- Meilleur modèle mémoire: hermes3:8b",
      "- Nivalune, grille heuristique: 41/100 -> 78/100",
    ]);
    const bare = hermesAgentMemory(report());
    assert.ok(bare.includes('model: "hermes"\nstatus: "candidate"'));
    assert.ok(bare.endsWith("- Meilleur modèle mémoire: à tester\n- Nivalune, grille heuristique: non lancé"));
  });

  test("decisions: the kept model, the twin and the pack's upgrades, else their defaults", () => {
    const built = report({
      recommendation: { verdict: "qwen3:8b confirmé", confidence: "haute", winner: { model: "qwen3:8b", score: 84 } },
      twin: { decision: { key: "candidate", label: "Achat candidat" }, compatibility: { status: "compatible" } },
      shareUrl: "https://kelvanor.example/r/x",
    });
    const pack = { upgrades: [{ label: "GPU 16 Go", price: "450-550 €", reason: "" }, { label: "RAM", price: "", reason: "plus de contexte" }] };
    assert.deepEqual(memoryDecisionCard(built, pack).split("\n"), [
      "# Décisions et prochaines actions",
      "",
      "## Décisions",
      "",
      "- Modèle test: qwen3:0.6b",
      "- Deuxième modèle: non déterminé",
      "- Recommandation mesurée: qwen3:8b confirmé",
      "- Modèle à garder: qwen3:8b (84/100, confiance haute)",
      "- Digital Twin: Achat candidat · compatible",
      "- Nivalune, grille heuristique: non lancé",
      "- Rapport partagé: https://kelvanor.example/r/x",
      "",
      "## Actions à faire",
      "",
      "- Lancer le benchmark qwen3:0.6b.",
      "",
      "## Dossier de configuration utile",
      "",
      "- GPU 16 Go (450-550 €): à vérifier",
      "- RAM: plus de contexte",
    ]);
    const bare = memoryDecisionCard({ next: [] }, null).split("\n");
    assert.deepEqual(bare.slice(4, 11), [
      "- Modèle test: qwen3:0.6b",
      "- Deuxième modèle: non déterminé",
      "- Recommandation mesurée: non lancée",
      "",
      "- Digital Twin: non calculé",
      "- Nivalune, grille heuristique: non lancé",
      "- Rapport partagé: non partagé",
    ]);
    assert.equal(bare.at(-1), "- Aucun achat prioritaire calculé.");
    assert.ok(bare.includes("- Sauvegarder la machine puis relancer un benchmark avec un modèle plus sérieux."));
  });

  test("sections are joined by a rule between blank lines, the empty ones dropped", () => {
    assert.equal(joinMemorySections(["# A", "", undefined, "# B"]), "# A\n\n---\n\n# B");
    assert.equal(joinMemorySections([]), "");
  });
});

describe("model cards", () => {
  const state = (compatibility, extra = {}) => ({
    scan: { ...SCAN, runtimes: { ollama: { installed: true } }, installed_models: [{ model_name: "qwen3:0.6b" }] },
    compatibility,
    benchmark: { success: true, model: "qwen3:0.6b", estimated_tokens_per_second: 88.5, elapsed_ms: 900 },
    ...extra,
  });
  const cards = (text) => text.split("\n## ").slice(1).map((card) => card.split("\n"));

  test("the starter card always comes first, measured and installed", () => {
    const text = memoryModelCards(state(null), report(), []);
    const all = cards(text);
    assert.equal(all.length, 1);
    assert.deepEqual(all[0], [
      "Qwen3 test léger 0.6B",
      "",
      "- Rôle: test léger",
      "- Référence Ollama: qwen3:0.6b",
      "- Statut: installé",
      "- Force: réponses rapides, raisonnement court et bon français",
      "- Usage: assistant général et test de la machine",
      "- Limite: les petites tailles restent limitées en connaissances et en nuance",
      "- Taille estimée: moins de 2 Go",
      "- Dernier benchmark: 88.5 tok/s, 900 ms",
      "- Commande: ollama run qwen3:0.6b",
    ]);
  });

  test("roles follow the starter, the recommended model and the position; a model that cannot be driven says so", () => {
    const models = [
      { name: "Qwen3", params: "0.6B", ollama: "QWEN3:0.6B" },
      { name: "Mistral", params: "7B", ollama: "mistral:7b" },
      { name: "Flux", kind: "image", ollama: "flux" },
      { name: "Phi", params: "4B", ollama: "phi4:4b" },
      { name: "Llama", params: "8B", ollama: "llama3.1:8b" },
    ];
    const built = report({ flow: { flags: FLAGS, testModel: "qwen3:0.6b", recommended: { ref: "llama3.1:8b" } } });
    const all = cards(memoryModelCards(state({ compatibility: { compatible: models } }), built, []));
    assert.deepEqual(
      all.map((card) => [card[0], card[2], card[3]]),
      [
        ["Qwen3 test léger 0.6B", "- Rôle: test léger", "- Référence Ollama: qwen3:0.6b"],
        ["Qwen3 0.6B", "- Rôle: test léger", "- Référence Ollama: qwen3:0.6b"],
        ["Mistral 7B", "- Rôle: candidat prioritaire", "- Référence Ollama: mistral:7b"],
        ["Flux", "- Rôle: candidat prioritaire", "- Référence Ollama: non actionnable dans l'app"],
        ["Phi 4B", "- Rôle: compatible", "- Référence Ollama: phi4:4b"],
        ["Llama 8B", "- Rôle: modèle recommandé", "- Référence Ollama: llama3.1:8b"],
      ],
    );
    assert.deepEqual(all[3].slice(4, 11), [
      "- Statut: compatible non piloté ici",
      "- Force: à mesurer sur cette machine",
      "- Usage: usage à confirmer par un test local",
      "- Limite: qualité et vitesse à vérifier par un benchmark",
      "- Taille estimée: variable",
      "- Dernier benchmark: non mesuré",
      "- Commande: non fournie",
    ]);
    assert.equal(all[2][4], "- Statut: à installer");
  });

  test("at most eight listed models", () => {
    const models = Array.from({ length: 12 }, (_, index) => ({ name: `M${index}`, ollama: `m${index}:1b` }));
    assert.equal(cards(memoryModelCards(state({ models }), report(), [])).length, 9);
  });
});

describe("benchmark cards", () => {
  const labels = { winners: () => ({}), winnerLabel: () => "aucun", now: NOW };

  test("no history and no arena run: the heading and one sentence", () => {
    assert.equal(
      memoryBenchmarkCards({ history: [], ...labels }),
      "# Fiches benchmarks locaux\n\nAucun benchmark local sauvegardé pour l'instant.",
    );
  });

  test("a bare card keeps one empty line per missing fact, then one before the fence", () => {
    const lines = memoryBenchmarkCards({ history: [{}], ...labels }).split("\n");
    assert.deepEqual(lines, [
      "# Fiches benchmarks locaux",
      "",
      "Chaque fiche conserve le modèle, la vitesse, la latence et la lecture utile.",
      "",
      "## Benchmark modèle local",
      "",
      "- Date: 2026-12-17T08:00:00.000Z",
      "- Succès: non",
      "- Débit estimé: 0 tok/s",
      "- Méthode: Ancienne mesure locale · méthode non enregistrée",
      "- Latence: 0 ms",
      "- Tokens: 0",
      ...Array(8).fill(""),
      "```text",
      "",
      "```",
    ]);
  });

  test("a card with every fact, the arena reading and the measured recommendation", () => {
    const entry = {
      model: "qwen3:8b",
      created_at_ms: Date.UTC(2026, 11, 1),
      success: true,
      estimated_tokens_per_second: 42.5,
      measurement_source: "ollama_api",
      elapsed_ms: 1800,
      estimated_tokens: 96,
      arena_objective: {
        passed_count: 5,
        total_count: 6,
        score: 83,
        checks: [{ label: "JSON", passed: true }, { label: "Calcul", passed: false }],
      },
      arena_preflight_schema: "kelvanor.arena.preflight.v1",
      arena_runtime_label: "Ollama natif",
      arena_installed_size_label: "5.2 Go",
      arena_timeout_seconds: 90,
      runtime_evidence_source: "ollama_api_ps",
      runtime_processor: "gpu",
      runtime_gpu_offload_percent: 100,
      recommendation_proof: { profile_label: "Mémoire projet", passed_count: 6, total_count: 7, score: 90 },
      resource_estimates: { vram_required_q4_gb: 5.5, storage_label: "" },
      error: "aucune",
      output_preview: "Réponse",
    };
    const run = { protocol: "kelvanor.arena.objective.v1", results: [entry] };
    const won = { fastest: entry, code: entry, compromise: entry };
    const snapshot = {
      profile_label: "Mémoire projet",
      verdict: "Modèle validé",
      confidence: "moyenne",
      winner: { model: "qwen3:8b", score: 88, checks: "6/7" },
      results: [{ model: "qwen3:8b", recommendation_score: 88, checks: "6/7", tokens_per_second: 42.5, elapsed_ms: 1800 }, { model: "phi4", recommendation_score: 0, checks: null, tokens_per_second: 0, elapsed_ms: 0 }],
      limits: ["Une seule série de mesures."],
    };
    const lines = memoryBenchmarkCards({
      history: [entry],
      arenaRun: run,
      winners: (results) => (results === run.results ? won : {}),
      winnerLabel: (item, kind) => `${item.model} [${kind}]`,
      recommendation: snapshot,
      now: NOW,
    }).split("\n");
    assert.deepEqual(lines.slice(6), [
      "- Date: 2026-12-01T00:00:00.000Z",
      "- Succès: oui",
      "- Débit mesuré: 42.5 tok/s",
      "- Méthode: Mesuré par Ollama API",
      "- Latence: 1800 ms",
      "- Tokens: 96",
      "- Preuve Arena objective: 5/6 (83/100)",
      "- Vérifications: JSON OK · Calcul NON",
      "- Runtime Arena: Ollama natif · 5.2 Go · délai 90 s",
      "- Placement mesuré : GPU · 100 % du modèle sur le GPU.",
      "- Recommendation Engine Mémoire projet: 6/7 (90/100)",
      "- Ressources: 5.5 Go VRAM Q4 estimés · ? Go RAM disponibles · stockage à confirmer",
      "- Erreur: aucune",
      "",
      "```text",
      "Réponse",
      "```",
      "",
      "## Lecture Arena",
      "",
      "- Plus rapide: qwen3:8b [speed]",
      "- Assistant: aucun",
      "- Code: qwen3:8b [code]",
      "- Mémoire / Obsidian: aucun",
      "- Protocole: Arena objective v1",
      "- Raisonnement court: aucun",
      "- Compromis: qwen3:8b [compromise]",
      "",
      "## Décision Recommendation Engine v2",
      "",
      "- Profil: Mémoire projet",
      "- Verdict: Modèle validé",
      "- Confiance: moyenne",
      "- Modèle à garder: qwen3:8b (88/100, 6/7 preuves)",
      "- qwen3:8b: 88/100 · 6/7 · 42.5 tok/s · 1800 ms",
      "- phi4: 0/100 · 0/7 · 0 tok/s · 0 ms",
      "- Limite: Une seule série de mesures.",
    ]);
  });

  test("only the eight newest cards; an arena run without results adds no reading", () => {
    const history = Array.from({ length: 10 }, (_, index) => ({ model: `m${index}` }));
    const text = memoryBenchmarkCards({ history, arenaRun: { protocol: "x", results: [] }, ...labels });
    assert.equal(text.split("\n## Benchmark ").length - 1, 8);
    assert.ok(text.includes("## Benchmark m7") && !text.includes("## Benchmark m8"));
    assert.ok(!text.includes("Lecture Arena"));
    const legacy = memoryBenchmarkCards({ history: [], arenaRun: { results: [{ model: "a" }] }, ...labels });
    assert.ok(legacy.endsWith("- Protocole: ancien protocole estimatif\n- Raisonnement court: aucun\n- Compromis: aucun"));
  });
});
