// @ts-check
// The workstack's board observation and composer result, read apart from
// their panels so that the router and the reports need not import them.
import { pageStore } from "../page-store.js";

// The composer's last compile result, null before one.
/** @returns {Record<string, any> | null} */
export function readWorkstackComposer() {
  return pageStore.slice("workstackComposer").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchWorkstackComposer(view) {
  return pageStore.slice("workstackComposer").subscribe(view);
}

// The last accepted board observation, null before one.
/** @returns {Record<string, any> | null} */
export function readBoardObserver() {
  return pageStore.slice("boardObserver").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchBoardObserver(view) {
  return pageStore.slice("boardObserver").subscribe(view);
}

// The last Codex pilot receipt and the owner's review of it, as held (null
// before one).
/** @returns {Record<string, any> | null} */
export function readWorkstackArena() {
  return pageStore.slice("workstackArena").get();
}

/** @returns {Record<string, any> | null} */
export function readWorkstackHumanReview() {
  return pageStore.slice("workstackHumanReview").get();
}

// The documents of the workstack's steps that the evidence ledger records:
// the view is called whenever one of them changes.
/** @param {import("../shell/store.js").View} view */
export function watchWorkstackDocuments(view) {
  for (const name of ["boardObserver", "workstackComposer", "workstackArena", "workstackHumanReview"]) pageStore.slice(name).subscribe(view);
}
