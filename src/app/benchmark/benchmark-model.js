// @ts-check
// The model in the benchmark field, kept in the store's "benchmarkModel"
// slice as the field holds it (untrimmed): the benchmark, its preflight card,
// the autopilot, the flight recorder, the chat and Nivalune read it, and each
// view that draws for it subscribes. The field's input and every feature that
// proposes a model choose it here; the field shows it.
import { pageStore } from "../page-store.js";
import { els } from "../shell/elements.js";

const modelSlice = pageStore.writer("benchmarkModel");

/** @param {unknown} model */
export function chooseBenchmarkModel(model) {
  const chosen = String(model ?? "");
  const field = els.benchmarkModelInput;
  if (field && field.value !== chosen) field.value = chosen;
  modelSlice.set(chosen);
}

// The field as it stands: its own input, and the benchmark's start, which a
// script may reach after filling the field without an input event.
export function chooseBenchmarkModelInField() {
  chooseBenchmarkModel(els.benchmarkModelInput?.value ?? "");
}

/** @returns {string} */
export function readBenchmarkModel() {
  return modelSlice.get();
}

/** @param {import("../shell/store.js").View} view */
export function watchBenchmarkModel(view) {
  return modelSlice.subscribe(view);
}
