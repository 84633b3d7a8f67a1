// @ts-check
// The "Historique benchmarks" panel and the history's writers: every
// benchmark of the page lands here, newest first. Stored texts come from
// models and error messages, so they reach the panel as text only.

import { modelFacts } from "../page-facts.js";
import { BENCHMARK_CANCELLED_BY_USER, BENCHMARK_HISTORY_KEY, MAX_BENCHMARK_HISTORY } from "../constants.js";
import { els } from "../shell/elements.js";
import { h, fill } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import { copyText } from "../shell/clipboard.js";
import { writeStorage } from "../shell/page-storage.js";
import { errorText } from "../shell/error-text.js";
import { appendOperationLine } from "../shell/operation-console.js";
import { readBenchmarkHistory } from "./benchmark-lookups.js";
import { showBenchmark } from "./current-benchmark.js";
import { benchmarkModelDisplayLabel, benchmarkPlacementVerdict } from "./benchmark-text.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import {
  arenaRuntimeLine,
  bestBenchmarkByModel,
  bestFigures,
  benchmarkHistoryEntry as buildEntry,
  benchmarkHistoryMarkdown as historyMarkdown,
  historyCountLabel,
  historyItemAnswer,
  historyItemOutcome,
  historyWithEntry,
  isArenaItem,
  rankLabel,
  testCountLabel,
} from "./benchmark-history-text.js";
import { pageStore } from "../page-store.js";
import { frenchFigure } from "../shell/numbers.js";
import { readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("benchmark/benchmark-history-view", ["archiveVelmoraBenchmarkEntry"]);
const above = handIns.use;
export const provideBenchmarkHistoryViewNeighbours = handIns.provide;

const historyWriter = pageStore.writer("benchmarkHistory");

const SUMMARY_GROUPS = 4;
const LATEST_ITEMS = 5;
const EMPTY_TEXT = "Chaque test Ollama réussi ou échoué sera conservé localement pour comparer les modèles de cette machine.";

// Stores the history cut to its limit; its views redraw. A refused
// write (storage full or disabled) is thrown to the caller, which decides
// how to tell it.
export function writeBenchmarkHistory(history) {
  const kept = (Array.isArray(history) ? history : []).slice(0, MAX_BENCHMARK_HISTORY);
  if (!writeStorage(BENCHMARK_HISTORY_KEY, JSON.stringify(kept))) {
    throw new Error("Historique benchmarks non enregistré : stockage local indisponible ou plein.");
  }
  historyWriter.set(kept);
}

// The long archive every saved entry is handed to; a test puts its own here.
export const HISTORY_ARCHIVE = { archive: above.archiveVelmoraBenchmarkEntry };

function archive(entry) {
  try {
    Promise.resolve(HISTORY_ARCHIVE.archive(entry)).catch((error) => console.warn(error));
  } catch (error) {
    console.warn(error);
  }
}

// The entry of `record` on this page: its machine is the current scan's.
export function benchmarkHistoryEntry(record) {
  return buildEntry(record, { scan: readScan(), runtimeFor: (model) => defaultOllamaRuntime(modelFacts(), model), now: Date.now() });
}

// Saves one benchmark record and hands it to the long archive without
// waiting. A record without a model, or a declined consent, is not a run.
export function saveBenchmarkHistoryEntry(record) {
  if (!record?.model) return null;
  if (String(record.error ?? "").includes(`${BENCHMARK_CANCELLED_BY_USER}:`)) return null;
  const entry = benchmarkHistoryEntry(record);
  writeBenchmarkHistory(historyWithEntry(readBenchmarkHistory(), entry));
  archive(entry);
  return entry;
}

// A history that page storage refuses is said in the console; the result
// stays where it is shown.
/** @param {object} record */
export function keepInBenchmarkHistory(record) {
  try {
    saveBenchmarkHistoryEntry(record);
  } catch (error) {
    appendOperationLine(errorText(error), "alerte");
  }
}

// A result measured on this page (a benchmark, an arena round, the action
// lane's run, an applied autopilot profile) becomes the current benchmark
// and enters the history; the views reading both redraw once. A history that
// page storage refuses is said in the console: the result stays current.
/** @param {object} record */
export function keepMeasuredBenchmark(record) {
  pageStore.batch(() => {
    showBenchmark(record);
    keepInBenchmarkHistory(record);
  });
}

// The page's benchmarks become these: the current one (null for none) and the
// history, written together so the views reading both redraw once. A history
// that page storage refuses is thrown before anything changes.
/** @param {object | null} current @param {ReadonlyArray<object>} history */
export function adoptBenchmarks(current, history) {
  pageStore.batch(() => {
    writeBenchmarkHistory(history);
    showBenchmark(current);
  });
}

function summaryRow(group, index) {
  return h(
    "div",
    { class: "benchmark-history-best" },
    h("strong", {}, `${rankLabel(index)} · ${benchmarkModelDisplayLabel(modelFacts(), group.best?.model || group.last?.model)}`),
    h("span", {}, bestFigures(group)),
    h("small", {}, testCountLabel(group.count)),
  );
}

function itemRow(item) {
  const label = benchmarkModelDisplayLabel(modelFacts(), item.model);
  const placement = benchmarkPlacementVerdict(item);
  const when = new Date(Number(item.created_at_ms) || 0).toLocaleString("fr-FR");
  return h(
    "div",
    { class: `benchmark-history-item ${item.success === true ? "is-success" : "is-failure"}` },
    h("strong", {}, item.success === true ? label : `${label} · ${historyItemOutcome(item)}`),
    h("span", {}, `${when} · ${frenchFigure(Number(item.estimated_tokens_per_second) || 0)} tok/s · ${frenchFigure(Number(item.elapsed_ms) || 0, 0)} ms`),
    isArenaItem(item) ? h("span", {}, arenaRuntimeLine(item)) : null,
    placement ? h("span", {}, placement) : null,
    h("p", { class: "benchmark-history-answer" }, historyItemAnswer(modelFacts(), item)),
  );
}

export function renderBenchmarkHistory(items = readBenchmarkHistory()) {
  const list = Array.isArray(items) ? items : [];
  if (els.benchmarkHistoryState) els.benchmarkHistoryState.textContent = historyCountLabel(list.length);
  if (els.copyBenchmarkHistoryBtn) els.copyBenchmarkHistoryBtn.disabled = list.length === 0;
  if (els.clearBenchmarkHistoryBtn) els.clearBenchmarkHistoryBtn.disabled = list.length === 0;
  const box = els.benchmarkHistoryBox;
  if (!box) return;
  if (!list.length) {
    box.className = "benchmark-history-box empty";
    box.textContent = EMPTY_TEXT;
    return;
  }
  box.className = "benchmark-history-box";
  fill(
    box,
    h("div", { class: "benchmark-history-summary" }, bestBenchmarkByModel(list).slice(0, SUMMARY_GROUPS).map(summaryRow)),
    h("div", { class: "benchmark-history-list" }, list.slice(0, LATEST_ITEMS).map(itemRow)),
  );
}

export function benchmarkHistoryMarkdown(items = readBenchmarkHistory()) {
  return historyMarkdown(modelFacts(), items, Date.now());
}

export async function copyBenchmarkHistory() {
  const items = readBenchmarkHistory();
  if (!items.length) {
    setStatus("Aucun benchmark à copier", "warn");
    return;
  }
  await copyText(benchmarkHistoryMarkdown(items), "Historique benchmarks copié");
}

// Empties only the recent measurements of this page; the long archive is
// another store and stays as it is.
export function clearBenchmarkHistory() {
  if (!askConfirmation("Vider les mesures benchmark récentes de cette page ? L'archive longue durée reste intacte.")) return;
  try {
    writeBenchmarkHistory([]);
  } catch (error) {
    setStatus(error.message, "warn");
    return;
  }
  setStatus("Mesures benchmark récentes vidées · archive longue durée intacte", "ok");
}

// Redrawn whenever the benchmark history is written.
pageStore.slice("benchmarkHistory").subscribe(renderBenchmarkHistory);
