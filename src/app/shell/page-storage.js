// @ts-check
// Guarded access to the page's local storage: a strict web view may refuse
// it, and the page must keep working for as long as it stays open.
//
// A stored document is read through `readStoredText` or `readStoredList`, so
// every read has a size cap. Each key has one owner that reads it; other
// features ask the owner through its module.

// The most a stored page document may hold; anything larger was not written
// by this page and reads as absent.
export const STORED_TEXT_MAX_BYTES = 4 * 1024 * 1024;

export function readStorage(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStorage(key, value) {
  try {
    globalThis.localStorage?.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStorage(key) {
  try {
    globalThis.localStorage?.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

// Whether `text` takes at most `maxBytes` bytes in UTF-8, without encoding
// it when its length alone decides.
function withinBytes(text, maxBytes) {
  if (text.length > maxBytes) return false;
  if (text.length * 3 <= maxBytes) return true;
  return new TextEncoder().encode(text).length <= maxBytes;
}

// The text stored under `key`, or null when it is missing or over the cap.
export function readStoredText(key, { maxBytes = STORED_TEXT_MAX_BYTES } = {}) {
  const text = readStorage(key);
  return typeof text === "string" && withinBytes(text, maxBytes) ? text : null;
}

// The JSON array stored under `key`, or [] when it is missing, over the cap,
// not JSON or not an array. Which elements count is the caller's rule.
export function readStoredList(key, { maxBytes = STORED_TEXT_MAX_BYTES } = {}) {
  const text = readStoredText(key, { maxBytes });
  if (!text) return [];
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}
