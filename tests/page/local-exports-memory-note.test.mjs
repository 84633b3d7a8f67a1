// The long note of the live page: its own eight sections from one readiness
// report, the neighbours' sections in their order and only when they have
// something to say, and the two buttons that put it in the note area.
import assert from "node:assert/strict";
import { test } from "node:test";
import { loadStartup } from "./support/page-shell-harness.mjs";

const { calls, register, state } = await loadStartup({ shell: false });
const { buildReadinessReport } = await import("../../src/app/readiness/report.js");
const { els } = await import("../../src/app/shell/elements.js");
const { MEMORY_SEPARATOR } = await import("../../src/app/local-exports/memory-text.js");
const { LOCAL_EXPORT_FUNCTIONS } = await import("../../src/app/local-exports/registry.js");
const { adoptScan } = await import("../../src/app/machine/machine-slices.js");
const { generateFinalTarveloReport, generateMemory, tarveloMemoryMarkdown } = LOCAL_EXPORT_FUNCTIONS;

const SCAN = { name: "PC Salon", cpu_name: "Ryzen 7", ram_gb: 32, vram_gb: 12, installed_models: [] };
const REPORT = buildReadinessReport({
  now: Date.UTC(2026, 11, 17),
  flow: { flags: { scanned: true }, testModel: "qwen3:0.6b" },
  scan: SCAN,
  machineLabels: { ram: "32 Go", gpu: "RTX 3060", vram: "12 Go", ollama: "non détecté" },
});

const status = { text: "", tone: "" };
els.statusText = {
  set textContent(value) {
    status.text = value;
  },
  setAttribute: (_, value) => {
    status.tone = value;
  },
  removeAttribute: () => {
    status.tone = "";
  },
};
els.memoryText = { value: "" };

// The first heading of each section, after its front matter.
const headings = (note) => note.split(MEMORY_SEPARATOR).map((section) => section.split("\n").find((line) => line.startsWith("#")));
const OWN = [
  "# MEMORY - Kelvanor Local Tarvelo",
  "# Manifeste vault Obsidian",
  "# LOCAL_CONTEXT - Machine IA locale",
  "# HERMES - Agent local contrôlé",
  "# Fiche machine Kelvanor",
  "# Fiches modèles Kelvanor",
  "# Fiches benchmarks locaux",
  "# Décisions et prochaines actions",
];

adoptScan(SCAN);
register("readinessReport", () => REPORT);

test("without any neighbour the note holds its own eight sections, from one report", () => {
  calls.splice(0);
  const note = tarveloMemoryMarkdown();
  assert.deepEqual(headings(note), OWN);
  assert.deepEqual(calls, [["readinessReport"]]);
  assert.ok(note.startsWith('---\ntype: "index"\n'));
});

test("neighbours add their sections in order, each only when it has something", () => {
  const arenaRun = { protocol: "kelvanor.arena.objective.v1", results: [{ model: "qwen3:8b", success: true }] };
  const chatResult = { model: "qwen3:8b", output_text: "Bonjour" };
  state.chatResult = chatResult;
  register("readinessMarkdown", (report) => (report === REPORT ? "# Rapport machine prête" : "# autre rapport"));
  register("capabilityPassportMarkdown", () => "## Instantané de capacités IA");
  register("localCapabilityBridgeMarkdown", () => "## Serveur MCP local Kelvanor");
  register("digitalTwinSummary", () => null);
  register("digitalTwinMarkdown", () => "# Digital Twin");
  register("readLastArenaRun", () => arenaRun);
  register("arenaWinners", () => ({ fastest: arenaRun.results[0] }));
  register("arenaWinnerLabel", (entry, kind) => `${entry.model} (${kind})`);
  register("arenaRunMarkdown", (run) => (run === arenaRun ? "# Arena automatique Kelvanor" : ""));
  register("privateWorkloadMarkdown", () => "");
  register("currentNivaluneResult", () => ({ optimized: "x" }));
  register("nivaluneMarkdown", (result) => (result?.optimized ? "# Nivalune" : ""));
  register("localChatOutput", (result) => (result === chatResult ? "Bonjour" : ""));
  register("localChatMemoryMarkdown", (result) => (result === chatResult ? "---\ntype: dialogue_local\n---\n\n# Dialogue local" : ""));
  register("readChatHistory", () => [{ model: "qwen3:8b" }]);
  register("chatHistoryMarkdown", (history) => `# Historique dialogue (${history.length})`);
  register("readBenchmarkHistory", () => [{ model: "qwen3:8b", success: true, created_at_ms: 1 }]);
  register("benchmarkHistoryMarkdown", (history) => `# Historique benchmarks (${history.length})`);
  register("readPromptLibrary", () => []);
  register("promptLibraryMarkdown", () => "# Bibliothèque prompts");

  const note = tarveloMemoryMarkdown();
  assert.deepEqual(headings(note), [
    ...OWN,
    "# Rapport machine prête",
    "## Instantané de capacités IA",
    "## Serveur MCP local Kelvanor",
    "# Arena automatique Kelvanor",
    "# Nivalune",
    "# Dialogue local",
    "# Historique dialogue (1)",
    "# Historique benchmarks (1)",
  ]);
  assert.ok(note.includes("## Benchmark qwen3:8b\n"), "the benchmark cards read the stored history");
  assert.ok(note.includes("- Plus rapide: qwen3:8b (speed)"), "the arena reading uses the arena's own labels");
  assert.ok(!calls.some(([name]) => ["digitalTwinMarkdown", "promptLibraryMarkdown"].includes(name)), "no section is built for nothing");

  register("digitalTwinSummary", () => ({ decision: "no_buy" }));
  register("readLastArenaRun", () => ({ results: [] }));
  register("localChatOutput", () => "");
  register("readPromptLibrary", () => [{ id: "p1" }]);
  assert.deepEqual(headings(tarveloMemoryMarkdown()).slice(OWN.length), [
    "# Rapport machine prête",
    "## Instantané de capacités IA",
    "## Serveur MCP local Kelvanor",
    "# Digital Twin",
    "# Nivalune",
    "# Historique dialogue (1)",
    "# Historique benchmarks (1)",
    "# Bibliothèque prompts",
  ]);
});

test("the note button shows the long note; the final report also dates it and redraws", () => {
  els.memoryText.value = "ancien";
  state.markdown = "ancien";
  adoptScan(null);
  generateMemory();
  generateFinalTarveloReport();
  assert.equal(els.memoryText.value, "ancien", "nothing happens without a scan");
  assert.deepEqual(status, { text: "Scan requis avant rapport final", tone: "warn" });

  adoptScan(SCAN);
  return generateMemory().then(() => {
    assert.equal(state.markdown, tarveloMemoryMarkdown());
    assert.equal(els.memoryText.value, state.markdown);
    assert.equal(status.text, "Journal Sarvolen prêt");

    const redraws = ["renderPreparePanel", "renderReadinessPanel", "renderPrimaryAction"];
    for (const name of redraws) register(name);
    calls.splice(0);
    state.reportGeneratedAt = 0;
    els.memoryText.value = "";
    generateFinalTarveloReport();
    assert.ok(state.reportGeneratedAt > 0);
    assert.equal(els.memoryText.value, state.markdown);
    assert.ok(state.markdown.startsWith('---\ntype: "index"'));
    assert.equal(status.text, "Rapport final généré : il est affiché dans Bilan machine et prêt pour les exports");
    assert.deepEqual(
      calls.map(([name]) => name).filter((name) => redraws.includes(name)),
      redraws,
    );
  });
});

test("while the long note is empty the backend's short note stands in", async () => {
  register("readinessReport", () => undefined);
  assert.equal(tarveloMemoryMarkdown(), "");
  await generateMemory();
  assert.ok(state.markdown.length > 0);
  assert.ok(!state.markdown.includes("# MEMORY - Kelvanor Local Tarvelo"));
  assert.equal(els.memoryText.value, state.markdown);
});
