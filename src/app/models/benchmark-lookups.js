// Which benchmark a model already has: the current result first, then the
// stored history (newest first).

import { sameOllamaModel } from "./model-refs.js";

export function parseBenchmarkHistory(text) {
  if (typeof text !== "string" || !text) return [];
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value.filter((entry) => entry && typeof entry === "object") : [];
  } catch {
    return [];
  }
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
