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

// Empties the note area; the report's time stays.
export function clearNote() {
  markdownWriter.set("");
}

// Adds a note after what the note area holds, behind a "---" separator, so
// what the user already wrote there stays. `written` is the area's text as
// the user left it; without one, the note as last put there.
/** @param {string} note @param {string | null} [written] */
export function appendToNote(note, written = null) {
  const previous = written ?? pageStore.slice("memoryMarkdown").get();
  const text = String(note ?? "");
  markdownWriter.set(String(previous).trim() ? `${previous}\n\n---\n\n${text}` : text);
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
