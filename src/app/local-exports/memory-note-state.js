// @ts-check
// The Sarvolen note as last put in the note area, and when the final report
// that filled it was made (Unix milliseconds, 0 before one): the exports,
// the vault and the readiness panel read them.
import { pageStore } from "../page-store.js";

const markdownWriter = pageStore.writer("memoryMarkdown");
const generatedAtWriter = pageStore.writer("reportGeneratedAt");

/** @param {string} text */
export function setMemoryMarkdown(text) {
  markdownWriter.set(text);
}

/** @param {number} ms */
export function setReportGeneratedAt(ms) {
  generatedAtWriter.set(ms);
}

// The Sarvolen note as last put in the note area.
/** @returns {string} */
export function readMemoryMarkdown() {
  return pageStore.slice("memoryMarkdown").get();
}

// When the final report in the note was made (Unix milliseconds, 0 before one).
/** @returns {number} */
export function readReportGeneratedAt() {
  return pageStore.slice("reportGeneratedAt").get();
}
