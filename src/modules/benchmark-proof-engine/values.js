// Value rules shared by every document of the engine. Inputs come from stored
// results, imported files and other machines, so nothing here trusts a type:
// every reader has a default and never throws.

export function isObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

export function record(value) {
  return isObject(value) ? value : {};
}

export function cleanText(value, max = 240) {
  if (value === undefined || value === null || value === false || value === 0 || value === "") return "";
  if (typeof value === "number" && Number.isNaN(value)) return "";
  return String(value).replace(/\s+/g, " ").trim().slice(0, max);
}

export function finiteNumber(value, fallback = 0) {
  let number = Number.NaN;
  if (typeof value === "number") number = value;
  else if (typeof value === "string" && value.trim() !== "") number = Number(value);
  return Number.isFinite(number) ? number : fallback;
}

export function boundedInteger(value, fallback, minimum, maximum) {
  const number = finiteNumber(value, Number.NaN);
  const integer = Number.isFinite(number) ? Math.trunc(number) : fallback;
  return Math.min(maximum, Math.max(minimum, integer)) || 0;
}

export function nonNegativeInteger(value) {
  return Math.max(0, Math.trunc(finiteNumber(value))) || 0;
}

export function nullableNumber(value) {
  if (value === undefined || value === null || value === "") return null;
  const number = finiteNumber(value, Number.NaN);
  return Number.isFinite(number) ? number : null;
}

export function boundedList(values, maxItems = 4, maxLength = 260) {
  if (!Array.isArray(values)) return [];
  const seen = [];
  for (const entry of values) {
    const text = cleanText(entry, maxLength);
    if (text !== "" && !seen.includes(text)) seen.push(text);
  }
  return seen.slice(0, maxItems);
}

// Like boundedList, but keeps repeated entries: for lists copied as given.
export function cutList(values, maxItems, maxLength) {
  if (!Array.isArray(values)) return [];
  return values.map((entry) => cleanText(entry, maxLength)).filter((text) => text !== "").slice(0, maxItems);
}

export function unique(values) {
  return values.filter((value, index) => values.indexOf(value) === index);
}

// ISO 8601 UTC with milliseconds; the fallback covers times a Date cannot hold.
export function isoTime(milliseconds, fallback = "") {
  const date = new Date(milliseconds);
  return Number.isFinite(date.getTime()) ? date.toISOString() : fallback;
}

export function nowIso() {
  return new Date().toISOString();
}

export function givenText(value) {
  return typeof value === "string" && value !== "" ? value : "";
}

// Numbers inside French sentences: shortest round-trip form, point decimal.
export function numberText(value) {
  return String(value);
}

// Half away from zero on the exact decimal expansion of the double: toFixed
// works on the exact value and breaks ties away from zero.
export function roundDecimals(value, decimals) {
  if (!Number.isFinite(value) || Math.abs(value) >= 1e21) return value;
  return Number(value.toFixed(decimals)) || 0;
}

// `value` rounded to `decimals` places, half away from zero, on its shortest
// decimal text rather than on the double (41.35 is 41.35, though the double
// lies a hair away): the result as a count of 10^-decimals units, a BigInt,
// or null for a value that is not finite.
export function decimalUnits(value, decimals) {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  // Without an argument, toExponential writes the shortest digits that read
  // back as the same double.
  const [mantissa, exponent] = Math.abs(value).toExponential().split("e");
  const digits = mantissa.replace(".", "");
  const shift = Number(exponent) - (digits.length - 1) + decimals;
  let units = BigInt(digits);
  if (shift >= 0) {
    units *= 10n ** BigInt(shift);
  } else {
    const divisor = 10n ** BigInt(-shift);
    const rest = units % divisor;
    units /= divisor;
    if (2n * rest >= divisor) units += 1n;
  }
  return value < 0 ? -units : units;
}

// Two speeds are the same measurement when they agree to one decimal, so
// binary float error never decides (41.29, 41.31, 41.32 match 41.3; 41.35
// does not).
export function sameSpeedToOneDecimal(left, right) {
  const a = decimalUnits(left, 1);
  return a !== null && a === decimalUnits(right, 1);
}

// Within 0.01 of each other once both are rounded to two decimals.
export function withinOneHundredth(left, right) {
  const a = decimalUnits(left, 2);
  const b = decimalUnits(right, 2);
  if (a === null || b === null) return false;
  const gap = a > b ? a - b : b - a;
  return gap <= 1n;
}

export function clamp(value, minimum, maximum) {
  return Math.min(maximum, Math.max(minimum, value));
}
