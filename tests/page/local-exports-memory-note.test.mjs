// The long note of the live page: its own eight sections from one readiness
// report, the neighbours' sections in their order and only when they have
// something to say, and the two buttons that put it in the note area.
import assert from "node:assert/strict";
import { test } from "node:test";
import { loadStartup } from "./support/page-shell-harness.mjs";

// The machine context reads the release's platform through the real policy.
await loadStartup({ shell: false, policy: await import("../../src/modules/release-update-policy/core.js") });
// The page as composed: the machine context reads the measurements above it
// through what the composition hands in their mounts.
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const { pageStore } = await import("../../src/app/page-store.js");
const { fillNoteArea, markReportOutdated } = await import("../../src/app/local-exports/memory-note-state.js");
const { buildReadinessReport } = await import("../../src/app/readiness/report.js");
const { els } = await import("../../src/app/shell/elements.js");
const { MEMORY_SEPARATOR } = await import("../../src/app/local-exports/memory-text.js");
const { restoreScan } = await import("../../src/app/machine/machine-slices.js");
const { MEMORY_NEIGHBOURS, memoryNoteFrom, generateFinalTarveloReport, tarveloMemoryMarkdown } = await import(
  "../../src/app/local-exports/memory-view.js"
);
const { generateMemory } = await import("../../src/app/local-exports/vault-view.js");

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

restoreScan(SCAN);

// Neighbours that record their calls and answer what `answers` gives, else
// nothing.
function neighbours(answers = {}) {
  const calls = [];
  const from = Object.fromEntries(
    Object.keys(MEMORY_NEIGHBOURS).map((name) => [
      name,
      (...args) => {
        calls.push(name);
        return answers[name]?.(...args);
      },
    ]),
  );
  return { calls, from };
}

test("with neighbours that say nothing the note holds its own eight sections, from one report", () => {
  const { calls, from } = neighbours({ readinessReport: () => REPORT });
  const note = memoryNoteFrom(from);
  assert.deepEqual(headings(note), OWN);
  assert.equal(calls.filter((name) => name === "readinessReport").length, 1);
  assert.ok(note.startsWith('---\ntype: "index"\n'));
});

test("without a readiness report there is no note", () => {
  assert.equal(memoryNoteFrom(neighbours().from), "");
});

test("neighbours add their sections in order, each only when it has something", () => {
  const arenaRun = { protocol: "kelvanor.arena.objective.v1", results: [{ model: "qwen3:8b", success: true }] };
  const answers = {
    readinessReport: () => REPORT,
    readinessMarkdown: (report) => (report === REPORT ? "# Rapport machine prête" : "# autre rapport"),
    capabilityPassportMarkdown: () => "## Instantané de capacités IA",
    localCapabilityBridgeMarkdown: () => "## Serveur MCP local Kelvanor",
    digitalTwinSummary: () => null,
    digitalTwinMarkdown: () => "# Digital Twin",
    readLastArenaRun: () => arenaRun,
    arenaWinners: () => ({ fastest: arenaRun.results[0] }),
    arenaWinnerLabel: (entry, kind) => `${entry.model} (${kind})`,
    arenaRunMarkdown: (run) => (run === arenaRun ? "# Arena automatique Kelvanor" : ""),
    privateWorkloadMarkdown: () => "",
    currentNivaluneResult: () => ({ optimized: "x" }),
    nivaluneMarkdown: (result) => (result?.optimized ? "# Nivalune" : ""),
    localChatOutput: () => "Bonjour",
    localChatMemoryMarkdown: () => "---\ntype: dialogue_local\n---\n\n# Dialogue local",
    readChatHistory: () => [{ model: "qwen3:8b" }],
    chatHistoryMarkdown: (history) => `# Historique dialogue (${history.length})`,
    readBenchmarkHistory: () => [{ model: "qwen3:8b", success: true, created_at_ms: 1 }],
    benchmarkHistoryMarkdown: (history) => `# Historique benchmarks (${history.length})`,
    readPromptLibrary: () => [],
    promptLibraryMarkdown: () => "# Bibliothèque prompts",
  };
  const { calls, from } = neighbours(answers);
  const note = memoryNoteFrom(from);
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
  assert.ok(!calls.some((name) => ["digitalTwinMarkdown", "promptLibraryMarkdown"].includes(name)), "no section is built for nothing");

  const quieter = neighbours({
    ...answers,
    digitalTwinSummary: () => ({ decision: "no_buy" }),
    readLastArenaRun: () => ({ results: [] }),
    localChatOutput: () => "",
    readPromptLibrary: () => [{ id: "p1" }],
  });
  assert.deepEqual(headings(memoryNoteFrom(quieter.from)).slice(OWN.length), [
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

test("the note button shows the long note; the final report also dates it", () => {
  // The live neighbours read the whole page; this one reads the fixed report.
  Object.assign(MEMORY_NEIGHBOURS, neighbours({ readinessReport: () => REPORT }).from);
  els.memoryText.value = "ancien";
  fillNoteArea("ancien");
  restoreScan(null);
  generateMemory();
  generateFinalTarveloReport();
  assert.equal(els.memoryText.value, "ancien", "nothing happens without a scan");
  assert.deepEqual(status, { text: "Scan requis avant rapport final", tone: "warn" });

  restoreScan(SCAN);
  return generateMemory().then(() => {
    assert.equal(pageStore.slice("memoryMarkdown").get(), tarveloMemoryMarkdown());
    assert.equal(els.memoryText.value, pageStore.slice("memoryMarkdown").get());
    assert.equal(status.text, "Journal Sarvolen prêt");

    markReportOutdated();
    els.memoryText.value = "";
    generateFinalTarveloReport();
    assert.ok(pageStore.slice("reportGeneratedAt").get() > 0);
    assert.equal(els.memoryText.value, pageStore.slice("memoryMarkdown").get());
    assert.ok(pageStore.slice("memoryMarkdown").get().startsWith('---\ntype: "index"'));
    assert.equal(status.text, "Rapport final généré : il est affiché dans Bilan machine et prêt pour les exports");
  });
});
