// @ts-check
// The long machine note of the live page and the final report step. The
// note joins this feature's sections with what the neighbouring views write
// about themselves; each neighbour is asked through the feature table, and a
// section whose view is not in this build (or has nothing to say) is left
// out, as an empty section is.

import { state } from "../bootstrap.js";
import { callFeature } from "../feature-functions.js";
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

const said = (value) => (typeof value === "string" ? value : "");

function benchmarkHistory() {
  return list(callFeature("readBenchmarkHistory"));
}

function benchmarkCards(history) {
  const arenaRun = callFeature("readLastArenaRun");
  return memoryBenchmarkCards({
    history,
    arenaRun: isObject(arenaRun) ? arenaRun : null,
    winners: (results) => callFeature("arenaWinners", results),
    winnerLabel: (entry, kind) => said(callFeature("arenaWinnerLabel", entry, kind)) || "aucun",
    recommendation: callFeature("recommendationReportSnapshot") ?? null,
    now: Date.now(),
  });
}

// The benchmark cards of the memory note as they stand now.
export function currentMemoryBenchmarkCards() {
  return benchmarkCards(benchmarkHistory());
}

// The sections the neighbouring views write, each only when it has content.
function neighbourSections(report, history) {
  const arenaRun = callFeature("readLastArenaRun");
  const nivalune = callFeature("currentNivaluneResult");
  const chatHistory = list(callFeature("readChatHistory"));
  const prompts = list(callFeature("readPromptLibrary"));
  return [
    callFeature("readinessMarkdown", report),
    callFeature("capabilityPassportMarkdown"),
    callFeature("localCapabilityBridgeMarkdown"),
    callFeature("digitalTwinSummary") ? callFeature("digitalTwinMarkdown") : "",
    list(arenaRun?.results).length ? callFeature("arenaRunMarkdown", arenaRun) : "",
    callFeature("privateWorkloadMarkdown"),
    nivalune ? callFeature("nivaluneMarkdown", nivalune) : "",
    said(callFeature("localChatOutput", state.chatResult)) ? callFeature("localChatMemoryMarkdown", state.chatResult) : "",
    chatHistory.length ? callFeature("chatHistoryMarkdown", chatHistory) : "",
    history.length ? callFeature("benchmarkHistoryMarkdown", history) : "",
    prompts.length ? callFeature("promptLibraryMarkdown", prompts) : "",
  ].map(said);
}

// The whole note, or "" while the readiness report is not in this build.
export function tarveloMemoryMarkdown() {
  const report = callFeature("readinessReport");
  if (!isObject(report)) return "";
  const history = benchmarkHistory();
  return joinMemorySections([
    memoryVaultIndex(report),
    memoryVaultManifest(report),
    localContextMemory(report),
    hermesAgentMemory(report),
    memoryMachineCard(report),
    memoryModelCards(state, report, history),
    benchmarkCards(history),
    memoryDecisionCard(report, buildDecisionPack(currentMachineContext())),
    ...neighbourSections(report, history),
  ]);
}

export function generateFinalTarveloReport() {
  if (!state.scan) {
    setStatus("Scan requis avant rapport final", "warn");
    return;
  }
  const note = tarveloMemoryMarkdown();
  if (els.memoryText) els.memoryText.value = note;
  state.markdown = note;
  state.reportGeneratedAt = Date.now();
  for (const button of [els.copyBtn, els.downloadBtn, els.vaultBtn]) setDisabled(button, false);
  setStatus("Rapport final généré : il est affiché dans Bilan machine et prêt pour les exports", "ok");
  for (const name of ["renderPreparePanel", "renderReadinessPanel", "renderPrimaryAction"]) callFeature(name);
}
