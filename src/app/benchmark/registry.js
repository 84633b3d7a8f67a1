// @ts-check
// The benchmark's and its history's entries in the page's feature registry.
import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { modelFacts } from "../page-facts.js";
import { benchmarkPreparedPrompt, friendlyOllamaError } from "./benchmark-text.js";
import { benchmarkButtonLabel } from "./preflight-card.js";
import { latestBenchmarkFor, readBenchmarkHistory, successfulBenchmarkFor } from "./benchmark-lookups.js";
import { appendBenchmarkToConsole, prepareBenchmarkForConsent, renderBenchmark, runBenchmark } from "./benchmark-view.js";
import { renderBenchmarkModelOptions, renderBenchmarkPreflight, renderCommands } from "./preflight-view.js";
import {
  benchmarkHistoryEntry,
  benchmarkHistoryMarkdown,
  clearBenchmarkHistory,
  copyBenchmarkHistory,
  renderBenchmarkHistory,
  saveBenchmarkHistoryEntry,
  writeBenchmarkHistory,
} from "./benchmark-history-view.js";
import { bestBenchmarkByModel } from "./benchmark-history-text.js";
import { readCurrentBenchmark } from "./current-benchmark.js";

export const BENCHMARK_FUNCTIONS = {
  benchmarkButtonLabel: (ref) => benchmarkButtonLabel(modelFacts(), ref),
  friendlyOllamaError,
  benchmarkPreparedPrompt: (prompt) => benchmarkPreparedPrompt(prompt, BENCHMARK_PROOF_ENGINE.STANDARD_PROMPT),
  readBenchmarkHistory,
  successfulBenchmarkFor: (ref) => successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), ref),
  hasSuccessfulBenchmarkFor: (ref) => successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), ref) !== null,
  latestBenchmarkFor: (ref, options) => latestBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), ref, options),
  runBenchmark,
  renderBenchmark,
  appendBenchmarkToConsole,
  prepareBenchmarkForConsent,
  renderBenchmarkPreflight,
  renderBenchmarkModelOptions,
  renderCommands,
  writeBenchmarkHistory,
  benchmarkHistoryEntry,
  saveBenchmarkHistoryEntry,
  bestBenchmarkByModel,
  renderBenchmarkHistory,
  benchmarkHistoryMarkdown,
  copyBenchmarkHistory,
  clearBenchmarkHistory,
};
