// @ts-check
// Numbers as the French interface writes them, in one place so that one
// screen never mixes forms: a decimal comma, and digits grouped by three
// with a no-break space, so "4 067,6 Mo" never breaks inside the number.
// The unit follows after an ordinary space, as in every text of the page.

const GROUP = "\u00a0";

function grouped(digits) {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, GROUP);
}

// The number with exactly `decimals` decimals, or with at most that many
// when `trim` drops trailing zeros ("42,5", "100"); the empty text when it is
// not a finite number.
export function frenchNumber(value, decimals = 0, { trim = false } = {}) {
  if (typeof value !== "number" || !Number.isFinite(value)) return "";
  let [whole, fraction = ""] = Math.abs(value).toFixed(decimals).split(".");
  if (trim) fraction = fraction.replace(/0+$/, "");
  const negative = value < 0 && /[1-9]/.test(whole + fraction);
  return `${negative ? "-" : ""}${grouped(whole)}${fraction ? `,${fraction}` : ""}`;
}

// The page's byte formatter: above 1 MiB in Mo, above 1 KiB in Ko, with one
// decimal, else whole bytes in o; the empty text for 0, a negative value or
// anything that is not a number.
export function formatBytes(value) {
  if (typeof value !== "number" || !Number.isFinite(value) || value <= 0) return "";
  if (value > 1048576) return `${frenchNumber(value / 1048576, 1)} Mo`;
  if (value > 1024) return `${frenchNumber(value / 1024, 1)} Ko`;
  return `${frenchNumber(Math.trunc(value))} o`;
}

// Tenths of a percent, clamped to 0..1000, with at most one decimal: 425
// reads "42,5", 1000 reads "100".
export function frenchPercentTenths(tenths) {
  const value = typeof tenths === "number" && Number.isFinite(tenths) ? Math.min(1000, Math.max(0, tenths)) : 0;
  return frenchNumber(Math.round(value) / 10, 1, { trim: true });
}

// A measured figure as a screen shows it: a number with at most `decimals`
// decimals in the French form (12.345678 reads "12,3", 0.30000000000000004
// reads "0,3"); any other value as its text, so "n/a" or a missing value
// keeps its own wording.
export function frenchFigure(value, decimals = 1) {
  if (typeof value === "number" && Number.isFinite(value)) return frenchNumber(value, decimals, { trim: true });
  return value === undefined || value === null ? "" : String(value);
}
