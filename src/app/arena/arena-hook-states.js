// @ts-check
// Scripted arena states: the preflight of a machine whose models are all in
// WSL, and the confirmation harness that runs the arena once declined and
// once accepted.
import { els } from "../shell/elements.js";
import { demoCompatibility } from "../demo/fixtures.js";
import { rtx4080WslScan } from "../demo/hook-scans.js";
import { renderCompatibility, renderScan } from "../machine/render-pass.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { benchmarkHistoryMarkdown } from "../benchmark/benchmark-history-view.js";
import { currentMemoryBenchmarkCards } from "../local-exports/memory-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { fieldTestMachineEntry } from "../field-test/field-test.js";
import { selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import {
  arenaCampaignRunning,
  arenaConfirmationText,
  arenaPreflightState,
  arenaRunMarkdown,
  endArenaCampaign,
  readLastArenaRun,
  renderArenaPanel,
  runAutomaticArena,
  writeLastArenaRun,
} from "./arena-view.js";
import { confirmationHarness } from "./confirmation-harness.js";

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

function showMachine(models) {
  renderScan(rtx4080WslScan("RTX 4080 SUPER · Arena preflight", models));
  renderCompatibility(demoCompatibility());
  return arenaPreflightState(3);
}

export function applyArenaPreflightState() {
  const preferred = showMachine(PREFERRED_MODELS);
  // Without the mid-size model the third candidate is the heavy one.
  const heavy = showMachine(PREFERRED_MODELS.filter(([ref]) => ref !== "qwen3:14b"));
  renderArenaPanel();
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
