// @ts-check
// Small pieces shared by the model views' Markdown exports.

// ISO time of a stored timestamp; a value no date can hold reads as the epoch.
export function isoTime(ms) {
  const date = new Date(Number(ms) || 0);
  return Number.isNaN(date.getTime()) ? new Date(0).toISOString() : date.toISOString();
}

// A text as the lines of a fenced block tagged "text".
export function fenced(text) {
  return ["```text", String(text ?? ""), "```"];
}
