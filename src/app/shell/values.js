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
