// Canonical JSON text: keys sorted by UTF-16 code units at every depth, compact,
// numbers in ECMAScript form. The backend checks digests of documents the page
// seals, so this text must match its page-number form byte for byte.
import { isObject } from "./values.js";

export function stableCanonicalValue(value) {
  if (Array.isArray(value)) return value.map(stableCanonicalValue);
  if (isObject(value)) {
    const copy = {};
    for (const key of Object.keys(value).sort()) {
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

export function canonicalJson(value) {
  const text = JSON.stringify(stableCanonicalValue(value));
  return text === undefined ? "null" : text;
}
