// @ts-check
// Scripted arena states: the preflight of a machine whose models are all in
// WSL, and the confirmation harness that runs the arena once declined and
// once accepted.
import { els } from "../shell/elements.js";
import { ARENA_OBJECTIVE_PROMPT } from "../constants.js";
import { demoBenchmark, demoCompatibility } from "./demo-fixtures.js";
import { rtx4080WslScan } from "./hook-scans.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { benchmarkHistoryMarkdown } from "../benchmark/benchmark-history-view.js";
import { currentMemoryBenchmarkCards, fillNoteWithMemory } from "../local-exports/memory-view.js";
import { showKeptBenchmark } from "../benchmark/current-benchmark.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { drelmontReadiness } from "../passport/drelmont-view.js";
import { arenaAnsweredResult, arenaRun } from "../arena/arena-text.js";
import { readinessReport } from "../readiness/report-sources.js";
import { fieldTestMachineEntry } from "../field-test/field-test.js";
import { selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import { arenaCampaignRunning, arenaConfirmationText, arenaPreflightState, arenaRunMarkdown, endArenaCampaign, runAutomaticArena } from "../arena/arena-view.js";
import { readLastArenaRun, writeLastArenaRun } from "../arena/arena-run-store.js";
import { confirmationHarness } from "../arena/confirmation-harness.js";
import { readMemoryMarkdown } from "../local-exports/memory-note-state.js";
import { readScan } from "../machine/machine-slices.js";

const PREFERRED_MODELS = [
  ["qwen3:0.6b", 0.5],
  ["hermes3:8b", 4.7],
  ["qwen3:14b", 9],
  ["nous-hermes2-mixtral:8x7b", 26],
];

function preflightFacts(preflight) {
  return {
    refs: preflight.candidates.map((candidate) => candidate.ref),
    budgetMinutes: preflight.budget_minutes,
    warningCount: preflight.warning_count,
    canRun: preflight.can_run,
  };
}

// The arena panel follows the scan and the verdict shown here.
function showMachine(models) {
  renderScan(rtx4080WslScan("RTX 4080 SUPER · Arena preflight", models));
  renderCompatibility(demoCompatibility());
  return arenaPreflightState(3);
}

export function applyArenaPreflightState() {
  const preferred = showMachine(PREFERRED_MODELS);
  // Without the mid-size model the third candidate is the heavy one.
  const heavy = showMachine(PREFERRED_MODELS.filter(([ref]) => ref !== "qwen3:14b"));
  return {
    preferred: preflightFacts(preferred),
    heavy: {
      ...preflightFacts(heavy),
      details: heavy.candidates.map((candidate) => ({
        ref: candidate.ref,
        runtime: candidate.runtime,
        sizeGb: candidate.size_gb,
        timeoutSeconds: candidate.arena_timeout_seconds,
        tone: candidate.tone,
      })),
    },
    panel: els.arenaBox?.textContent ?? "",
    button: els.runArenaBtn?.textContent ?? "",
    confirmation: arenaConfirmationText(heavy),
  };
}

const RIGHT_ANSWER = {
  instruction: "BLEU-47",
  memory: "RIVIERE-29",
  calculation: 42,
  correction: "La VRAM accélère l'inférence locale.",
  action: "Tester le modèle puis comparer les résultats.",
};

function objectiveResult(model, answer, measured = {}) {
  return arenaAnsweredResult({ ...demoBenchmark(model), ...measured, prompt: ARENA_OBJECTIVE_PROMPT, output_preview: JSON.stringify(answer) }, {});
}

// Called on the hook object, whose demo state it builds on.
export function applyObjectiveArenaState() {
  this.applyDemoState();
  const qwen = objectiveResult("qwen3:0.6b", RIGHT_ANSWER);
  const hermes = objectiveResult("hermes3:8b", { ...RIGHT_ANSWER, memory: "AUTRE", calculation: 41 }, { estimated_tokens_per_second: 28.4, elapsed_ms: 2500 });
  writeBenchmarkHistory([qwen, hermes]);
  writeLastArenaRun({
    ...arenaRun({ preflight: null, prompt: ARENA_OBJECTIVE_PROMPT, scan: readScan(), results: [qwen, hermes], now: Date.now() }),
    id: "arena-objective-test-harness",
  });
  // The arena and the connector panels follow the run and the benchmark.
  showKeptBenchmark(qwen);
  fillNoteWithMemory();
  return { arena: els.arenaBox?.textContent ?? "", memory: readMemoryMarkdown(), bridge: drelmontReadiness() };
}

// Called on the hook object, whose preflight state it builds on.
export async function runArenaPreflightHarness() {
  const harness = await confirmationHarness({
    page: window,
    prepare: () => {
      this.applyArenaPreflightState();
      writeLastArenaRun(null);
    },
    readRun: readLastArenaRun,
    runArena: runAutomaticArena,
    release: endArenaCampaign,
  });
  const run = harness.acceptedRun;
  return {
    ...harness,
    busy: arenaCampaignRunning(),
    buttonDisabled: Boolean(els.runArenaBtn?.disabled),
    button: els.runArenaBtn?.textContent ?? "",
    state: els.arenaState?.textContent ?? "",
    panel: els.arenaBox?.textContent ?? "",
    markdown: arenaRunMarkdown(run),
    memory: currentMemoryBenchmarkCards(),
    history: benchmarkHistoryMarkdown(readBenchmarkHistory()),
    reportArena: readinessReport().arena,
    fieldEntry: fieldTestMachineEntry(currentMachineContext(), selectedFieldTestProfile()),
  };
}
