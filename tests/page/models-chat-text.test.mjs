// The local chat's pure parts: model choice, presets, context text,
// completeness, history and notes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  addChatHistoryEntry,
  buildLocalChatPrompt,
  chatHistoryCountLabel,
  chatHistoryMarkdown,
  chatModelPresets,
  chatPresetPrompt,
  chatPresetStatusLine,
  chatSystemPrompt,
  localChatCopyText,
  localChatIsIncomplete,
  localChatMemoryMarkdown,
  localChatOutput,
  modelTag,
  chatHistoryEntries,
  preferredChatModel,
  presetMayReplaceQuestion,
} from "../../src/app/chat/chat-text.js";

const installed = (...refs) => ({
  scan: {
    installed_models: refs.map((ref) => {
      const [model_name, model_tag] = ref.split(":");
      return { model_name, model_tag };
    }),
  },
  optimisticInstalledModels: [],
});

describe("model choice and presets", () => {
  test("chat field, then benchmark field, then the first installed model, then the starter", () => {
    assert.equal(preferredChatModel(installed("mistral:7b"), " phi4 ", "qwen3"), "phi4");
    assert.equal(preferredChatModel(installed("mistral:7b"), "  ", "qwen3"), "qwen3");
    assert.equal(preferredChatModel(installed("mistral:7b"), "", ""), "mistral:7b");
    assert.equal(preferredChatModel({ scan: null }, "", ""), "qwen3:0.6b");
  });

  test("with hermes installed, assistant and memory use it; code takes a qwen other than 0.6b", () => {
    const state = installed("qwen3:0.6b", "hermes3:8b", "qwen3:14b");
    const presets = chatModelPresets(state, { recommendedRef: "qwen3:32b" });
    assert.deepEqual(
      presets.map((preset) => [preset.key, preset.model, preset.installed]),
      [
        ["quick", "qwen3:0.6b", true],
        ["assistant", "hermes3:8b", true],
        ["code", "qwen3:14b", true],
        ["memory", "hermes3:8b", true],
        ["compromise", "qwen3:32b", false],
      ],
    );
  });

  test("without matches the recommended model stands in; arena winners come first where they count", () => {
    const presets = chatModelPresets(installed("qwen3:0.6b"), {
      recommendedRef: "Mistral:7B",
      arenaWinners: { memory: "phi4", compromise: "gemma3:12b" },
    });
    assert.deepEqual(
      presets.map((preset) => preset.model),
      ["qwen3:0.6b", "mistral:7b", "mistral:7b", "phi4", "gemma3:12b"],
    );
  });

  test("presets without any model are left out", () => {
    assert.deepEqual(chatModelPresets({ scan: null }, {}).map((preset) => preset.key), ["quick"]);
  });

  test("status line of a preset", () => {
    const bench = { estimated_tokens_per_second: 42 };
    assert.equal(chatPresetStatusLine({ installed: false, benchmark: bench }), "Mesure historique · 42 tok/s · modèle absent");
    assert.equal(chatPresetStatusLine({ installed: true, benchmark: {} }), "-- tok/s");
    assert.equal(chatPresetStatusLine({ installed: true, benchmark: null }), "installé");
    assert.equal(chatPresetStatusLine({ installed: false, benchmark: null }), "à installer");
  });

  test("preset questions replace only the starting questions", () => {
    assert.equal(chatPresetPrompt("compromise", "phi4"), "Teste phi4 sur une réponse utile : que dois-je faire ensuite avec cette machine IA locale ?");
    assert.equal(chatPresetPrompt("other", "x"), "Pourquoi la VRAM est importante pour un LLM local ?");
    assert.equal(presetMayReplaceQuestion("Explique simplement ce que mon PC peut faire tourner en IA locale."), true);
    assert.equal(presetMayReplaceQuestion("  "), true);
    assert.equal(presetMayReplaceQuestion("pourquoi la vram"), false);
    assert.equal(presetMayReplaceQuestion("Ma propre question"), false);
  });
});

describe("context sent with the question", () => {
  test("eight lines with the role, the model's facts and the machine", () => {
    const state = { scan: { gpu_name: "RTX 3060", vram_gb: 12, ram_gb: 32 } };
    const text = chatSystemPrompt(state, " Deepseek-Coder:6.7b ", { strength: "code", limit: "contexte court" });
    assert.deepEqual(text.split("\n"), [
      "Contexte système Kelvanor Local Tarvelo.",
      "Modèle: deepseek-coder:6.7b.",
      "Rôle conseillé: assistant code/debug, utile pour explications techniques.",
      "Force connue: code",
      "Limite connue: contexte court",
      "Machine: RTX 3060, 12 Go VRAM, 32 Go RAM.",
      "Réponds en français naturel, commence par le verdict utile, reste concret et n'invente pas de mesure absente.",
      "Si une action est utile, donne la prochaine action Kelvanor en une ligne.",
    ]);
    assert.equal(chatSystemPrompt({ scan: null }, "", {}).split("\n")[5], "Machine: GPU non scanné, -- VRAM, -- RAM.");
    assert.equal(chatSystemPrompt({ scan: null }, "", {}).split("\n")[2], "Rôle conseillé: assistant IA local.");
  });
  test("the sent text puts the question after the context", () => {
    assert.equal(buildLocalChatPrompt("CTX", "Q ?"), "CTX\n\nQuestion utilisateur :\nQ ?");
  });
});

describe("answers", () => {
  const cases = [
    [{ output_text: " full ", output_preview: "pre" }, "full", false],
    [{ output_preview: " pre " }, "pre", false],
    [{ done_reason: "LENGTH", output_text: "a" }, "a", true],
    [{ done_reason: "max_tokens" }, "", true],
    [{ timed_out: true }, "", true],
    [{ output_truncated: true, done_reason: "stop" }, "", true],
    [{ done_reason: "stop" }, "", false],
  ];
  for (const [result, output, incomplete] of cases) {
    test(JSON.stringify(result), () => {
      assert.equal(localChatOutput(result), output);
      assert.equal(localChatIsIncomplete(result), incomplete);
    });
  }
  test("copy text keeps the method of a command-line estimate", () => {
    const text = localChatCopyText({ model: "qwen3", elapsed_ms: 10, estimated_tokens_per_second: 3.2, measurement_source: "ollama_cli_estimate", output_text: "Réponse" });
    assert.equal(text, "Modele: qwen3\nTemps: 10 ms\nDébit estimé: 3,2 tok/s\nMethode: Estimation de secours via Ollama CLI\n\nRéponse");
  });
});

describe("history", () => {
  const answer = (index) => ({ model: "qwen3", prompt: `Q${index}`, output_text: `R${index}`, success: true, created_at_ms: index });

  test("only the objects of a stored list are entries", () => {
    assert.deepEqual(chatHistoryEntries([{ id: 1 }, null, 3, "x"]), [{ id: 1 }]);
  });

  test("after 61 exchanges the 60 newest stay, newest first; empty answers are not kept", () => {
    let history = [];
    for (let index = 1; index <= 61; index += 1) history = addChatHistoryEntry(history, answer(index), 1000 + index);
    history = addChatHistoryEntry(history, { model: "qwen3", output_text: "   ", success: true }, 5000);
    assert.equal(history.length, 60);
    assert.equal(history[0].prompt, "Q61");
    assert.equal(history.at(-1).prompt, "Q2");
    assert.equal(history[0].id, "chat-1061");
  });

  test("an entry keeps the first 700 characters as preview and marks an incomplete answer", () => {
    const [entry] = addChatHistoryEntry([], { model: "m", output_text: "é".repeat(800), done_reason: "length" }, 7);
    assert.equal(Array.from(entry.output_preview).length, 700);
    assert.equal(entry.output_text.length, 800);
    assert.equal(entry.output_truncated, true);
    assert.equal(entry.created_at_ms, 7);
  });

  test("count label", () => {
    assert.equal(chatHistoryCountLabel(0), "0 échange");
    assert.equal(chatHistoryCountLabel(1), "1 échange");
    assert.equal(chatHistoryCountLabel(2), "2 échanges");
  });

  test("Markdown of two entries: blocks, and no blank line between entries", () => {
    const history = [
      { model: "a", created_at_ms: 0, success: true, elapsed_ms: 5, estimated_tokens_per_second: 1, system_prompt: "S", prompt: "Q", output_text: "R" },
      { model: "", created_at_ms: 0, success: false, elapsed_ms: 6, estimated_tokens_per_second: 2, system_prompt: "", prompt: "Q2", output_text: "R2" },
    ];
    const text = chatHistoryMarkdown(history);
    assert.ok(text.startsWith("# Historique dialogue local Kelvanor\n\nConversations conservées localement depuis l'interface Kelvanor.\n\n## 1. a\n\n- Date: 1970-01-01T00:00:00.000Z\n- Succès: oui\n- Temps: 5 ms\n- Vitesse: 1 tok/s\n\n### Prompt système\n\n```text\nS\n```\n\n### Question\n\n```text\nQ\n```\n\n### Réponse\n\n```text\nR\n```\n## 2. modèle local\n"), text);
    assert.equal(chatHistoryMarkdown([]), "# Historique dialogue local Kelvanor\n\nAucun dialogue local sauvegardé.\n");
  });

  test("at most twelve entries are copied", () => {
    const history = Array.from({ length: 20 }, (_, index) => ({ model: `m${index}`, output_text: "r" }));
    assert.equal((chatHistoryMarkdown(history).match(/^## /gm) || []).length, 12);
  });
});

describe("note for the report", () => {
  test("front matter, sections and the optional parts", () => {
    const state = { scan: { name: 'PC "bureau"', cpu_name: "Ryzen", ram_gb: 32, gpu_name: "", vram_gb: null } };
    const result = {
      model: "Qwen3:8B",
      created_at_ms: 0,
      elapsed_ms: 900,
      estimated_tokens_per_second: 20,
      measurement_source: "ollama_api",
      success: true,
      prompt: "Question ?",
      output_text: "Réponse.",
    };
    const note = localChatMemoryMarkdown(state, result, { info: { strength: "S", fit: "F", limit: "L" }, bestRate: null });
    const lines = note.split("\n");
    assert.deepEqual(lines.slice(0, 16), [
      "---",
      "type: dialogue_local",
      "date: 1970-01-01T00:00:00.000Z",
      'machine: "PC \\"bureau\\""',
      'model: "Qwen3:8B"',
      "runtime: ollama",
      "elapsed_ms: 900",
      "tokens_per_second: 20",
      "success: true",
      "tags:",
      "  - kelvanor",
      "  - ia-locale",
      "  - sarvolen",
      "  - modele-qwen3-8b",
      "---",
      "",
    ]);
    assert.ok(note.includes("- GPU: non détecté\n- VRAM: non détecté\n"));
    assert.ok(!note.includes("Prompt système Kelvanor"));
    assert.ok(!note.includes("Meilleur benchmark"));
    assert.ok(note.includes("## Prompt\n\n```text\nQuestion ?\n```\n\n## Réponse conservée\n\n```text\nRéponse.\n```"));
    const withExtras = localChatMemoryMarkdown(state, { ...result, system_prompt: "CTX" }, { bestRate: 31.5 });
    assert.ok(withExtras.includes("- Meilleur benchmark local connu: 31.5 tok/s"));
    assert.ok(withExtras.includes("## Prompt système Kelvanor\n\n```text\nCTX\n```"));
    assert.equal(localChatMemoryMarkdown(state, { ...result, output_text: " " }), "");
  });
  test("model tags", () => {
    assert.equal(modelTag("--Hermes3:8B--"), "hermes3-8b");
    assert.equal(modelTag("velquorin/nous:q4"), "velquorin-nous-q4");
    assert.equal(modelTag(""), "local");
  });
});

describe("model descriptions", async () => {
  const { modelInfo } = await import("../../src/app/ollama/model-info.js");
  const cases = [
    ["deepseek-coder:6.7b", "assistant code local"],
    ["hermes3:8b", "assistant mémoire et décisions"],
    ["qwen3:0.6b", "assistant général et test de la machine"],
    ["phi4", "usage à confirmer par un test local"],
  ];
  for (const [ref, fit] of cases) {
    test(ref, () => assert.equal(modelInfo({ scan: null }, ref).fit, fit));
  }
  test("a code model of the Qwen family is described as a code model", () => {
    assert.equal(modelInfo({ scan: null }, "qwen2.5-coder:7b").fit, "assistant code local");
  });
});
