// @ts-check
// The Sarvolen note as last put in the note area, and when the final report
// that filled it was made (Unix milliseconds, 0 before one): the exports,
// the vault and the readiness panel read them, and the note area draws the
// note, so whoever fills it, the area shows it.
import { pageStore } from "../page-store.js";

const markdownWriter = pageStore.writer("memoryMarkdown");
const generatedAtWriter = pageStore.writer("reportGeneratedAt");

// Puts a note in the note area ("" empties it); the report's time stays.
/** @param {string} text */
export function fillNoteArea(text) {
  markdownWriter.set(String(text ?? ""));
}

// Puts a final report in the note area and dates it (0: not a final report).
/**
 * @param {string} note
 * @param {number} generatedAtMs
 */
export function fillNoteWithReport(note, generatedAtMs) {
  pageStore.batch(() => {
    markdownWriter.set(String(note ?? ""));
    generatedAtWriter.set(generatedAtMs);
  });
}

// A new scan: the final report in the note no longer describes this machine.
export function markReportOutdated() {
  generatedAtWriter.set(0);
}

// The Sarvolen note as last put in the note area.
/** @returns {string} */
export function readMemoryMarkdown() {
  return pageStore.slice("memoryMarkdown").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchMemoryMarkdown(view) {
  return pageStore.slice("memoryMarkdown").subscribe(view);
}

// When the final report in the note was made (Unix milliseconds, 0 before one).
/** @returns {number} */
export function readReportGeneratedAt() {
  return pageStore.slice("reportGeneratedAt").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchReportGeneratedAt(view) {
  return pageStore.slice("reportGeneratedAt").subscribe(view);
}
