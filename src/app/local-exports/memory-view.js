// @ts-check
// The long machine note of the live page and the final report step. The
// note joins this feature's sections with what the neighbouring views write
// about themselves; a section with nothing to say is left out.

import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { benchmarkHistoryMarkdown } from "../benchmark/benchmark-history-view.js";
import { arenaRunMarkdown } from "../arena/arena-view.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { arenaWinnerLabel, arenaWinners } from "../arena/arena-scoring.js";
import { recommendationReportSnapshot } from "../recommendation/recommendation-view.js";
import { currentNivaluneResult, nivaluneMarkdown } from "../nivalune/nivalune-view.js";
import { promptLibraryMarkdown, readPromptLibrary } from "../nivalune/prompt-library-view.js";
import { localChatNote, readChatHistory } from "../chat/chat-view.js";
import { chatHistoryMarkdown, localChatOutput } from "../chat/chat-text.js";
import { currentReadinessMarkdown } from "../readiness/report-markdown.js";
import { readinessReport } from "../readiness/report-sources.js";
import { capabilityPassportMarkdown } from "../passport/passport-view.js";
import { digitalTwinMarkdown, digitalTwinSummary } from "../machine-panel/machine-now.js";
import { privateWorkloadMarkdown } from "../private-tests/private-workload-view.js";
import { buildDecisionPack } from "../verdict/action-plan.js";
import { currentMachineContext } from "../machine/current-context.js";
import { els } from "../shell/elements.js";
import { setDisabled } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { memoryBenchmarkCards, memoryModelCards } from "./memory-cards.js";
import {
  hermesAgentMemory,
  joinMemorySections,
  localContextMemory,
  memoryDecisionCard,
  memoryMachineCard,
  memoryVaultIndex,
  memoryVaultManifest,
} from "./memory-text.js";
import { isObject, list } from "../shell/values.js";
import { modelFacts } from "../page-facts.js";
import { fillNoteArea, fillNoteWithReport } from "./memory-note-state.js";
import { readChatResult } from "../chat/chat-result.js";
import { readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("local-exports/memory-view", ["currentBridgeMarkdown"]);
const above = handIns.use;
export const provideMemoryViewNeighbours = handIns.provide;

const said = (value) => (typeof value === "string" ? value : "");

// What the note reads from the neighbouring features, in one place so that a
// test can hand in its own.
export const MEMORY_NEIGHBOURS = {
  readinessReport,
  readinessMarkdown: currentReadinessMarkdown,
  capabilityPassportMarkdown,
  localCapabilityBridgeMarkdown: () => above.currentBridgeMarkdown(),
  digitalTwinSummary,
  digitalTwinMarkdown,
  readBenchmarkHistory,
  benchmarkHistoryMarkdown,
  readLastArenaRun,
  arenaRunMarkdown,
  /** @param {unknown} results */
  arenaWinners: (results) => arenaWinners(results, modelFacts()),
  /** @param {unknown} entry @param {string} kind */
  arenaWinnerLabel: (entry, kind) => arenaWinnerLabel(entry, kind, modelFacts()),
  recommendationReportSnapshot,
  privateWorkloadMarkdown,
  currentNivaluneResult,
  nivaluneMarkdown,
  localChatOutput: () => localChatOutput(readChatResult()),
  localChatMemoryMarkdown: () => localChatNote(readChatResult()),
  readChatHistory,
  chatHistoryMarkdown,
  readPromptLibrary,
  promptLibraryMarkdown,
};

/** @typedef {{ [K in keyof typeof MEMORY_NEIGHBOURS]: (...args: any[]) => any }} MemoryNeighbours */

/** @param {MemoryNeighbours} from */
function benchmarkHistory(from) {
  return list(from.readBenchmarkHistory());
}

/** @param {MemoryNeighbours} from @param {unknown[]} history */
function benchmarkCards(from, history) {
  const arenaRun = from.readLastArenaRun();
  return memoryBenchmarkCards({
    history,
    arenaRun: isObject(arenaRun) ? arenaRun : null,
    winners: (results) => from.arenaWinners(results),
    winnerLabel: (entry, kind) => said(from.arenaWinnerLabel(entry, kind)) || "aucun",
    recommendation: from.recommendationReportSnapshot() ?? null,
    now: Date.now(),
  });
}

// The benchmark cards of the memory note as they stand now.
export function currentMemoryBenchmarkCards() {
  return benchmarkCards(MEMORY_NEIGHBOURS, benchmarkHistory(MEMORY_NEIGHBOURS));
}

// The sections the neighbouring views write, each only when it has content.
/** @param {MemoryNeighbours} from @param {unknown} report @param {unknown[]} history */
function neighbourSections(from, report, history) {
  const arenaRun = from.readLastArenaRun();
  const nivalune = from.currentNivaluneResult();
  const chatHistory = list(from.readChatHistory());
  const prompts = list(from.readPromptLibrary());
  return [
    from.readinessMarkdown(report),
    from.capabilityPassportMarkdown(),
    from.localCapabilityBridgeMarkdown(),
    from.digitalTwinSummary() ? from.digitalTwinMarkdown() : "",
    list(arenaRun?.results).length ? from.arenaRunMarkdown(arenaRun) : "",
    from.privateWorkloadMarkdown(),
    nivalune ? from.nivaluneMarkdown(nivalune) : "",
    said(from.localChatOutput()) ? from.localChatMemoryMarkdown() : "",
    chatHistory.length ? from.chatHistoryMarkdown(chatHistory) : "",
    history.length ? from.benchmarkHistoryMarkdown(history) : "",
    prompts.length ? from.promptLibraryMarkdown(prompts) : "",
  ].map(said);
}

// The whole note from what `from` reads, or "" while there is no readiness
// report to build it on.
/** @param {MemoryNeighbours} from */
export function memoryNoteFrom(from) {
  const report = from.readinessReport();
  if (!isObject(report)) return "";
  const history = benchmarkHistory(from);
  return joinMemorySections([
    memoryVaultIndex(report),
    memoryVaultManifest(report),
    localContextMemory(report),
    hermesAgentMemory(report),
    memoryMachineCard(report),
    memoryModelCards(modelFacts(), report, history),
    benchmarkCards(from, history),
    memoryDecisionCard(report, buildDecisionPack(currentMachineContext())),
    ...neighbourSections(from, report, history),
  ]);
}

// The whole note as the page stands now.
export function tarveloMemoryMarkdown() {
  return memoryNoteFrom(MEMORY_NEIGHBOURS);
}

// Puts the note built from the page as it stands in the note area, undated:
// it is not the final report.
export function fillNoteWithMemory() {
  fillNoteArea(tarveloMemoryMarkdown());
}

// Puts a note made elsewhere (a decision pack, the account's note, a
// snapshot's changes) in the note area, ready to copy and download; the vault
// button follows `vaultReady` when it is given.
/** @param {string} text @param {boolean} [vaultReady] */
export function fillNoteForExport(text, vaultReady) {
  fillNoteArea(text);
  for (const button of [els.copyBtn, els.downloadBtn]) setDisabled(button, false);
  if (vaultReady !== undefined) setDisabled(els.vaultBtn, !vaultReady);
}

export function generateFinalTarveloReport() {
  if (!readScan()) {
    setStatus("Scan requis avant rapport final", "warn");
    return;
  }
  // The journey, the readiness panel and the primary action follow the note.
  fillNoteWithReport(tarveloMemoryMarkdown(), Date.now());
  for (const button of [els.copyBtn, els.downloadBtn, els.vaultBtn]) setDisabled(button, false);
  setStatus("Rapport final généré : il est affiché dans Bilan machine et prêt pour les exports", "ok");
}
