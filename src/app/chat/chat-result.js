// @ts-check
// The last local chat answer (memory only), which the memory note, the
// readiness report and the machine context quote; the chat view draws it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("chatResult");

/** @param {object | null} result */
export function setChatResult(result) {
  writer.set(result ?? null);
}

// The last local chat answer, null before one.
/** @returns {Record<string, any> | null} */
export function readChatResult() {
  return pageStore.slice("chatResult").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchChatResult(view) {
  return pageStore.slice("chatResult").subscribe(view);
}
