// Nivalune's grid, analysis, template and library texts: the scores the
// panel shows and the titles "Mes prompts" keeps.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  libraryWithEntry,
  nivaluneAnalyze,
  nivaluneMarkdown,
  nivaluneOptimize,
  nivaluneResultFrom,
  promptLibraryEntry,
  promptLibraryMarkdown,
  scorePromptText,
} from "../../src/app/nivalune/nivalune-text.js";

const CONTEXT = { model: "qwen3:8b", info: { fit: "dialogue rapide en français" } };

describe("scorePromptText and nivaluneAnalyze", () => {
  // 40 to 119 characters, a "?", "explique", and nothing else of the grid.
  const question = "Peux-tu m'explique pourquoi la mémoire vidéo compte tant ici ?";

  const cases = [
    { label: "a vague short request", text: "aide moi", score: 12, issues: 5 },
    { label: "a mid-length question with an action verb", text: question, score: 48 },
    { label: "surrounding white space is not counted", text: `   ${question}\n\n  `, score: 48 },
    { label: "an accented verb counts at the start", text: "écris", score: 30 },
    { label: "an upper-case accented verb counts too", text: "ÉCRIS", score: 30 },
    { label: "« ça » does not count inside « français »", text: "français", score: 20 },
    { label: "« ça » counts as a word of its own", text: "ça", score: 12 },
    { label: "a keyword glued to a digit does not count", text: "en2", score: 20 },
    { label: "a keyword glued to an underscore does not count", text: "_sortie", score: 20 },
    { label: "a shaping word counts once", text: "en liste avec tableau", score: 30 },
    { label: "a structure word", text: "contexte", score: 34 },
    { label: "a two-word vague expression", text: "fais   mieux", score: 20 },
    { label: "a two-word vague expression written together", text: "fais mieux", score: 12 },
  ];
  for (const { label, text, score, issues } of cases) {
    test(label, () => {
      assert.equal(scorePromptText(text), score);
      const analysis = nivaluneAnalyze(text);
      assert.equal(analysis.score, score);
      assert.equal(analysis.method, "heuristique_locale_v1");
      assert.equal(analysis.method_label, "Grille locale indicative");
      if (issues !== undefined) assert.equal(analysis.issues.length, issues);
    });
  }

  test("the length penalty starts at 91 words", () => {
    const words = (n) => Array.from({ length: n }, () => "mot").join(" ");
    // Both are long enough for the two length bonuses: 20 + 12 + 10.
    assert.equal(scorePromptText(words(90)), 42);
    assert.equal(scorePromptText(words(91)), 34);
  });

  test("the analysis lists issues and strengths in the grid's order", () => {
    assert.deepEqual(nivaluneAnalyze("aide moi").issues, [
      "Prompt trop court : le modèle doit deviner le contexte.",
      "Contexte peu explicite.",
      "Format de sortie non précisé.",
      "Contraintes faibles ou absentes.",
      "Action demandée peu claire.",
    ]);
    const full = nivaluneAnalyze("Contexte : une réunion. Résume le compte rendu en liste de points, sans détail inutile.");
    assert.deepEqual(full.issues, []);
    assert.deepEqual(full.strengths, [
      "Longueur suffisante pour donner une intention.",
      "Contexte détecté.",
      "Format de sortie demandé.",
      "Contraintes présentes.",
    ]);
  });
});

describe("nivaluneOptimize", () => {
  const cases = [
    { label: "a short request", raw: "Résume ce texte", after: 68 },
    { label: "a question mark in the request", raw: "Que vaut ce PC ?", after: 74 },
    { label: "a vague expression in the request", raw: "Fais un truc avec ce texte", after: 60 },
  ];
  for (const { label, raw, after } of cases) {
    test(label, () => {
      const result = nivaluneOptimize(`  ${raw}  `, CONTEXT, 1_700_000_000_000);
      assert.equal(result.raw, raw);
      assert.equal(result.after.score, after);
      assert.equal(result.before.score, scorePromptText(raw));
      assert.equal(result.model, "qwen3:8b");
      assert.equal(result.created_at_ms, 1_700_000_000_000);
    });
  }

  test("the template is used as written, the request over its own lines", () => {
    const lines = nivaluneOptimize("Ligne un\nLigne deux", CONTEXT, 0).optimized.split("\n");
    assert.equal(lines.length, 21);
    assert.deepEqual(lines.slice(0, 10), [
      "Contexte : tu réponds dans Kelvanor Local Tarvelo, une app qui teste des modèles IA locaux avec Ollama.",
      "Modèle ciblé : qwen3:8b.",
      "Profil du modèle : dialogue rapide en français",
      "",
      "Objectif : répondre clairement à la demande utilisateur ci-dessous, sans inventer de données non fournies.",
      "",
      "Demande utilisateur :",
      "Ligne un",
      "Ligne deux",
      "",
    ]);
    assert.equal(lines.at(-1), "3. Prochaine action");
  });

  test("an empty input asks what the machine can run", () => {
    const result = nivaluneOptimize("   ", CONTEXT, 0);
    assert.equal(result.raw, "");
    assert.ok(result.optimized.includes("\nExplique ce que cette machine peut faire tourner en IA locale.\n"));
  });

  test("a result read back from the page is null when the output holds only white space", () => {
    assert.equal(nivaluneResultFrom(" \n ", "x", "m", 0), null);
    const result = nivaluneResultFrom("  texte  ", "  brut ", "m", 5);
    assert.deepEqual([result.optimized, result.raw, result.model, result.created_at_ms], ["texte", "brut", "m", 5]);
  });
});

describe("Markdown", () => {
  test("a result's note", () => {
    const result = nivaluneOptimize("aide moi", CONTEXT, 0);
    const text = nivaluneMarkdown(result, Date.UTC(2026, 11, 17));
    assert.ok(
      text.startsWith(
        "# Nivalune Local\n\n- Date: 2026-12-17T00:00:00.000Z\n- Modèle cible: qwen3:8b\n- Méthode: grille heuristique locale v1 (contexte, action, format, contraintes)\n- Score heuristique avant: 12/100\n- Score heuristique après: 60/100\n\n## Prompt original\n\n```text\naide moi\n```\n\n## Prompt optimisé\n\n```text\nContexte :",
      ),
      text,
    );
    assert.ok(
      text.endsWith(
        "3. Prochaine action\n```\n\n## Usage conseillé\n\n- Tester ce prompt dans Benchmark Ollama.\n- Comparer ensuite le même prompt sur 2 ou 3 modèles dans Arena locale.\n- Sauvegarder le prompt dans Obsidian si le résultat est meilleur.",
      ),
    );
    assert.equal(nivaluneMarkdown(null), "");
  });

  test("the library's export", () => {
    const entries = [
      { title: "Un", model: "a", before_score: 12, after_score: 68, optimized: "A" },
      { title: "Deux", model: "b", before_score: 30, after_score: 74, optimized: "B" },
    ];
    assert.equal(
      promptLibraryMarkdown(entries, Date.UTC(2026, 0, 1)),
      [
        "# Bibliothèque Nivalune Kelvanor",
        "",
        "- Date: 2026-01-01T00:00:00.000Z",
        "- Prompts: 2",
        "",
        "## 1. Un",
        "",
        "- Modèle cible: a",
        "- Score: 12/100 -> 68/100",
        "",
        "```text",
        "A",
        "```",
        "## 2. Deux",
        "",
        "- Modèle cible: b",
        "- Score: 30/100 -> 74/100",
        "",
        "```text",
        "B",
        "```",
      ].join("\n"),
    );
  });
});

describe("promptLibraryEntry", () => {
  const long = "x".repeat(200);
  const cases = [
    { label: "the leading request label goes", raw: "Demande utilisateur : Résume ce texte", title: "Résume ce texte" },
    { label: "the label in any case, no spaces", raw: "DEMANDE UTILISATEUR:Résume\n\nsuite", title: "Résume" },
    { label: "a 200-character line keeps 90", raw: long, title: "x".repeat(90) },
    { label: "90 characters, not code units", raw: "é".repeat(120), title: "é".repeat(90) },
    { label: "the optimised text without a raw one", raw: "", optimized: "Premier\nSecond", title: "Premier" },
    { label: "nothing left after the label", raw: "Demande utilisateur :", title: "Prompt optimisé" },
  ];
  for (const { label, raw, optimized = "opt", title } of cases) {
    test(label, () => {
      const result = { raw, optimized, before: { score: 12 }, after: { score: 68 }, model: "" };
      const entry = promptLibraryEntry(result, "phi4", 42);
      assert.equal(entry.title, title);
      assert.deepEqual(Object.keys(entry), ["id", "title", "model", "raw", "optimized", "before_score", "after_score", "created_at_ms"]);
      assert.equal(entry.id, "prompt-42");
      assert.equal(entry.model, "phi4");
    });
  }

  test("no result, no entry; scores missing read as 0", () => {
    assert.equal(promptLibraryEntry(null, "m", 1), null);
    const entry = promptLibraryEntry({ raw: "r", optimized: "o", model: "m" }, "", 1);
    assert.deepEqual([entry.before_score, entry.after_score, entry.model], [0, 0, "m"]);
  });

  test("a library keeps one entry per optimised text, newest first, at most the limit", () => {
    const library = [{ optimized: "A" }, { optimized: "B" }, { optimized: "A" }];
    assert.deepEqual(libraryWithEntry(library, { optimized: "A", id: 2 }, 40), [{ optimized: "A", id: 2 }, { optimized: "B" }]);
    const full = Array.from({ length: 40 }, (_, index) => ({ optimized: String(index) }));
    const next = libraryWithEntry(full, { optimized: "new" }, 40);
    assert.equal(next.length, 40);
    assert.equal(next[0].optimized, "new");
    assert.equal(next.at(-1).optimized, "38");
  });
});
