// Canonical JSON text: compact, numbers in ECMAScript form, object keys in the
// order of their UTF-8 bytes at every depth. The backend checks digests of
// documents the page seals, so this text must match its page-number form byte
// for byte. That rules out JSON.stringify on a sorted copy: it puts
// integer-like keys ("2", "10") first in numeric order, and Array.sort compares
// UTF-16 units, which differs from byte order above U+FFFF.
import { isObject } from "./values.js";

// Code-point order is UTF-8 byte order.
export function compareCodePoints(a, b) {
  const left = a[Symbol.iterator]();
  const right = b[Symbol.iterator]();
  for (;;) {
    const l = left.next();
    const r = right.next();
    if (l.done || r.done) return l.done === r.done ? 0 : l.done ? -1 : 1;
    const diff = l.value.codePointAt(0) - r.value.codePointAt(0);
    if (diff !== 0) return diff;
  }
}

export function stableCanonicalValue(value) {
  if (Array.isArray(value)) return value.map(stableCanonicalValue);
  if (isObject(value)) {
    const copy = {};
    for (const key of Object.keys(value).sort(compareCodePoints)) {
      // defineProperty keeps a "__proto__" member as data instead of
      // changing the copy's prototype.
      Object.defineProperty(copy, key, {
        value: stableCanonicalValue(value[key]),
        enumerable: true,
        writable: true,
        configurable: true,
      });
    }
    return copy;
  }
  return value;
}

function writeCanonical(value) {
  if (value === null || value === undefined) return "null";
  if (typeof value === "object" && typeof value.toJSON === "function") return writeCanonical(value.toJSON());
  if (Array.isArray(value)) {
    return "[" + value.map((item) => (item === undefined || typeof item === "function" ? "null" : writeCanonical(item))).join(",") + "]";
  }
  if (typeof value === "object") {
    const members = [];
    for (const key of Object.keys(value).sort(compareCodePoints)) {
      const item = value[key];
      if (item === undefined || typeof item === "function" || typeof item === "symbol") continue;
      members.push(JSON.stringify(key) + ":" + writeCanonical(item));
    }
    return "{" + members.join(",") + "}";
  }
  const text = JSON.stringify(value);
  return text === undefined ? "null" : text;
}

export function canonicalJson(value) {
  return writeCanonical(value);
}
