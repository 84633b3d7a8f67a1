// @ts-check
// Pure rules behind the status line, the panel badges, the Tolvenar step
// summary and the operation console. No document access, so node tests run
// them on tables of cases.

import { frenchNumber } from "./numbers.js";

const STATUS_CLASSES = { ok: "ok", good: "ok", warn: "warn", bad: "bad", error: "bad" };

export function statusClassForKind(kind = "") {
  return Object.prototype.hasOwnProperty.call(STATUS_CLASSES, kind) ? STATUS_CLASSES[kind] : "";
}

const frenchLower = (text) => String(text ?? "").trim().toLocaleLowerCase("fr");
const containsAny = (text, words) => words.some((word) => text.includes(word));

const ERROR_WORDS = ["échec", "erreur", "incompatible", "indisponible", "bloqué"];
const ACTION_WORDS = [
  "requis",
  "à lancer",
  "à relancer",
  "à mesurer",
  "à essayer",
  "à générer",
  "à installer",
  "à préparer",
  "non ",
  "aucun",
  "inactive",
  "préparation",
];
const READY_WORDS = [
  "prêt",
  "connecté",
  "installé",
  "mesuré",
  "actif",
  "réussi",
  "validé",
  "preuve obtenue",
  "rapport prêt",
  "profil prêt",
  "calculé",
];

// Error words are tested first, so "0 bloqué" is an error, not an action.
export function panelStatusTone(text = "") {
  const value = frenchLower(text);
  if (value === "") return "neutral";
  if (containsAny(value, ERROR_WORDS)) return "error";
  if (containsAny(value, ACTION_WORDS) || value === "0" || /^0\s/.test(value)) return "action";
  if (containsAny(value, READY_WORDS) || /^\d+\/100$/.test(value)) return "ready";
  return "neutral";
}

const SUMMARY_ERRORS = ["refusé", "erreur", "indisponible", "ancien"];
const SUMMARY_BUSY = ["en cours", "opération", "préparation locale", "génération locale", "génération puis holdout"];
const SUMMARY_VERIFIED = [
  "scellée localement",
  "workspaces vérifiés",
  "canari isolé vérifié",
  "chromium vérifié",
  "transport isolé vérifié",
  "gameplay visible vérifié",
  "holdout vérifié",
];
const SUMMARY_PENDING = ["requis", "à vérifier", "à tester", "installation guidée", "non vérifié", "non préparé", "non scellé"];

// Summary of the six Tolvenar step badges; a missing badge counts as empty
// text. One badge may count in several lists.
export function tolvenarExecutionSummary(texts) {
  const values = Array.from(texts ?? [], frenchLower);
  const count = (words) => values.filter((value) => containsAny(value, words)).length;
  const errors = count(SUMMARY_ERRORS);
  const busy = count(SUMMARY_BUSY);
  const verified = count(SUMMARY_VERIFIED);
  const pending = count(SUMMARY_PENDING);
  if (errors > 0) return { text: `${errors} étape${errors > 1 ? "s" : ""} à corriger`, tone: "error" };
  if (busy > 0) return { text: "opération locale en cours", tone: "action" };
  if (pending > 0 && verified > 0) return { text: `${verified}/6 vérifiées · ${pending} à préparer`, tone: "action" };
  if (verified > 0) return { text: `${verified}/6 étapes vérifiées`, tone: "ready" };
  return { text: "6 étapes avancées", tone: "neutral" };
}

// Six passes in order: whole terminal sequences, their remains without the
// escape character (which also drops a bracketed plain number but keeps a
// step count such as "[3/5]"), control characters, the replacement
// character, the progress bar's block characters, then white space.
export function cleanConsoleLine(message) {
  return String(message ?? "")
    .replace(/\u001b\[[\u0030-\u003f]*[\u0020-\u002f]*[\u0040-\u007e]/g, "")
    .replace(/\[[?\d;][\d;?:<=>]*[\u0040-\u007e]/g, "")
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, "")
    .replace(/\uFFFD/g, "")
    .replace(/[\u2595\u258f]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

const KEYED_KINDS = new Set(["ollama", "stdout", "stderr"]);
const FIXED_KEYS = [
  ["pulling manifest", "ollama:pulling-manifest"],
  ["verifying sha256 digest", "ollama:verifying-sha256"],
  ["writing manifest", "ollama:writing-manifest"],
  ["removing any unused layers", "ollama:removing-unused-layers"],
];

// The key under which a model pull's progress line folds into one place,
// or "" for a line that is simply appended.
export function operationProgressKey(message, kind = "") {
  if (!KEYED_KINDS.has(kind)) return "";
  const lower = String(message ?? "").toLowerCase();
  for (const [prefix, key] of FIXED_KEYS) if (lower.startsWith(prefix)) return key;
  const layer = /^pulling\s+([0-9a-f]{8,})/.exec(lower);
  return layer ? `ollama:pulling:${layer[1]}` : "";
}

// Returns the new list: a keyed line replaces the first line stored under
// the same key, in its place, or is appended with its key in front.
export function upsertOperationLine(lines, line, key = "") {
  if (!key) return [...lines, line];
  const tag = `[${key}]`;
  const stored = `${tag}${line}`;
  const index = lines.findIndex((existing) => existing.startsWith(tag));
  if (index < 0) return [...lines, stored];
  const next = [...lines];
  next[index] = stored;
  return next;
}

export function stripOperationKey(line) {
  return String(line).replace(/^\[[^\]]*\](?=\[[^\]]*\]\s)/, "");
}

const PULL_UNITS = { B: "o", KB: "Ko", MB: "Mo", GB: "Go", TB: "To" };

// Ollama counts a layer's progress in English ("49% ▕██▏ 330 MB/1.3 GB
// 26 MB/s 8m23s"); the console says it as every other figure of the page
// does, in French units with a decimal comma and a space before "%". The
// number keeps the decimals Ollama printed. The layer's digest is lower-case
// hexadecimal and never reads as a size.
export function frenchPullProgress(line) {
  return String(line)
    .replace(/(?<![\w.])(\d+)(?:\.(\d+))?\s?(B|KB|MB|GB|TB)(?=\/s\b|\b)/g, (_, whole, fraction = "", unit) =>
      `${frenchNumber(Number(`${whole}.${fraction || 0}`), fraction.length)} ${PULL_UNITS[unit]}`,
    )
    .replace(/(?<![\w.])(\d+)%/g, "$1 %");
}

export const MONITOR_LINE_CAP = 40;
export const CONSOLE_LINE_CAP = 120;

// Takes one message into the monitor and console lists: cleaned, prefixed
// with its kind, dropped when empty or equal to the line just before it,
// folded by progress key, then capped. Returns null when nothing is added.
export function foldOperationLine(buffers, message, kind = "") {
  const cleaned = cleanConsoleLine(message);
  if (!cleaned) return null;
  const key = operationProgressKey(cleaned, kind);
  const shown = key.startsWith("ollama:pulling:") ? frenchPullProgress(cleaned) : cleaned;
  const line = kind ? `[${kind}] ${shown}` : shown;
  if (line === buffers.lastLine) return null;
  return {
    lastLine: line,
    key,
    lines: upsertOperationLine(buffers.lines, line, key).slice(-MONITOR_LINE_CAP),
    consoleLines: upsertOperationLine(buffers.consoleLines, line, key).slice(-CONSOLE_LINE_CAP),
  };
}

// A text the tool printed over several lines, such as a failed pull's error
// tail: split as the live reader splits the tool's output (its progress bar
// redraws with a carriage return, so that ends a line too), blank lines
// dropped. Each line is then added on its own: cleaning a whole tail would
// glue every redraw into one line.
export function consoleTextLines(text) {
  return String(text ?? "")
    .split(/\r\n|\r|\n/)
    .filter((line) => cleanConsoleLine(line) !== "");
}

// The lines of a pull's output with the kind each is added under: a line
// that is one of the pull's progress lines is the tool's own output and
// folds into that progress line's place, as it did live; any other line
// keeps the caller's kind.
export function operationOutputLines(text, kind = "") {
  return consoleTextLines(text).map((message) => ({
    message,
    kind: operationProgressKey(cleanConsoleLine(message), "ollama") ? "ollama" : kind,
  }));
}

// The status line for a failed pull's error text: one sentence, never the
// tool's progress redraws glued together. The last line that is not a
// progress line says why; a tail of progress lines alone only says that the
// pull stopped.
export function pullFailureStatusText(text) {
  const reasons = operationOutputLines(text).filter((line) => line.kind !== "ollama");
  return reasons.length ? cleanConsoleLine(reasons.at(-1).message) : "Installation Ollama interrompue.";
}

// The status line for the shell's report of one page download: where the
// file went, or why it was not saved (the shell's own French sentence).
// Null for a report of another shape.
export function pageDownloadStatus(payload) {
  if (payload === null || typeof payload !== "object") return null;
  const savedTo = typeof payload.saved_to === "string" ? payload.saved_to.trim() : "";
  const error = typeof payload.error === "string" ? payload.error.trim() : "";
  if (savedTo) return { text: `Fichier enregistré : ${savedTo}`, kind: "ok" };
  if (error) return { text: error, kind: "bad" };
  return null;
}
