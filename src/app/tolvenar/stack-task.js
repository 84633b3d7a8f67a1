// @ts-check
// The stack arena track the page shows, kept in the store's
// "tolvenarStackTask" slice: every stack panel and the evidence ledger draw
// for it and redraw when it changes. The track select's change chooses it
// and the select shows it.
import { pageStore } from "../page-store.js";
import { els } from "../shell/elements.js";
import { stackTaskId } from "./stack-arena-text.js";

const taskSlice = pageStore.writer("tolvenarStackTask");

/** @returns {string} */
export function tolvenarStackSelectedTaskId() {
  return taskSlice.get();
}

// An unknown track falls back to the construction track, as the select would.
/** @param {unknown} taskId */
export function chooseTolvenarStackTask(taskId) {
  const chosen = stackTaskId(taskId);
  const select = els.tolvenarStackTask;
  if (select && select.value !== chosen) select.value = chosen;
  taskSlice.set(chosen);
}

/** @param {import("../shell/store.js").View} view */
export function watchTolvenarStackTask(view) {
  return taskSlice.subscribe(view);
}
