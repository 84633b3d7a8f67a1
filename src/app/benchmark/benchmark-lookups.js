// @ts-check
// The page's benchmark history, owned here: its one reader, and which
// benchmark a model already has (the current result first, then the stored
// history, newest first).

import { readStoredList } from "../shell/page-storage.js";
import { BENCHMARK_HISTORY_KEY } from "../constants.js";
import { sameOllamaModel } from "../ollama/model-refs.js";
import { readMeasure } from "./benchmark-text.js";

// The stored history, newest first: [] when the key is missing, the text is
// not JSON or not an array. An element that is not an object is skipped,
// since every reader looks into its entries; a measure that cannot stand
// reads as failed.
export function readBenchmarkHistory() {
  return readStoredList(BENCHMARK_HISTORY_KEY)
    .filter((entry) => entry !== null && typeof entry === "object" && !Array.isArray(entry))
    .map(readMeasure);
}

export function successfulBenchmarkFor(current, history, model) {
  if (current?.success && sameOllamaModel(current.model, model)) return current;
  return history.find((entry) => entry.success && sameOllamaModel(entry.model, model)) || null;
}

export function latestBenchmarkFor(current, history, model, { executionMode = "" } = {}) {
  const fits = (entry) =>
    entry && sameOllamaModel(entry.model, model) && (!executionMode || (entry.execution_mode || "auto") === executionMode);
  if (fits(current)) return current;
  return history.find(fits) || null;
}
