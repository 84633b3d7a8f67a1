// @ts-check
// How the page reads a value it did not make (a backend answer, a stored
// document, a field of the scan): each name is one coercion, so a reader
// sees which one a line applies. A wrong type reads as absent, never throws.

// A plain object: not null, not an array.
export function isObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// The object, else an empty one to read members from.
export function record(value) {
  return isObject(value) ? value : {};
}

// The array, else an empty one.
export function list(value) {
  return Array.isArray(value) ? value : [];
}

// Any value as text: absent (null, undefined, or "" when a fallback is
// given) reads as the fallback; numbers and booleans keep their text.
export function textOf(value, fallback = "") {
  return value === null || value === undefined || value === "" ? fallback : String(value);
}

// Only a string counts: a number or an object reads as the fallback, for
// members where a number would be a forged or broken document.
export function stringOnly(value, fallback = "") {
  return typeof value === "string" && value !== "" ? value : fallback;
}

// A number that is finite, else the fallback; a numeric string is not a
// number here.
export function finiteNumber(value, fallback = null) {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

// Digits in groups of three, as the page writes large numbers ("10 000"),
// or plain digits; one decimal comma or point; an optional sign so that a
// negative value is read and then refused by its field's range.
const TYPED_NUMBER = /^[+-]?(?:\d{1,3}(?:[ \u00a0\u202f]\d{3})+|\d+)?(?:[.,]\d*)?$/;

// What the user typed in a number field: "0,35" and "0.35" alike. Empty
// text is { valid: true, value: null }; text it cannot read as one number
// (two separators, letters, "1e3", "0x10") is { valid: false, value: null },
// so a caller refuses it instead of taking it for an empty field.
export function typedNumber(text) {
  const trimmed = String(text ?? "").trim();
  if (trimmed === "") return { valid: true, value: null };
  if (!TYPED_NUMBER.test(trimmed) || !/\d/.test(trimmed)) return { valid: false, value: null };
  const value = Number(trimmed.replace(/[ \u00a0\u202f]/g, "").replace(",", "."));
  return Number.isFinite(value) ? { valid: true, value } : { valid: false, value: null };
}
