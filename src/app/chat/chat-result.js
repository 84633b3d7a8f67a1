// @ts-check
// The last local chat answer (memory only), which the memory note, the
// readiness report and the machine context quote; the chat view draws it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("chatResult");

// The answer a local model gave to the chat's question, dated when it came
// if the reply carries no date of its own.
/** @param {Record<string, any>} result */
export function recordChatAnswer(result) {
  writer.set({ ...result, created_at_ms: Number(result?.created_at_ms) || Date.now() });
}

// No answer stands: the chat failed, or what it answered belongs to an
// earlier diagnosis.
export function forgetChatAnswer() {
  writer.set(null);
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
