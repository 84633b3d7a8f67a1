// Privacy audit of documents that leave the machine: forbidden member names at
// any depth, and known private texts anywhere in the canonical text.
import { canonicalJson } from "./canonical.js";
import { isObject, unique } from "./values.js";

export const FORBIDDEN_PROOF_KEYS = Object.freeze([
  "machine_key",
  "hostname",
  "host_name",
  "account",
  "email",
  "token",
  "authorization",
  "cookie",
  "path",
  "file_path",
  "ip",
  "user_agent",
  "prompt",
  "output",
  "output_preview",
  "output_text",
]);

function forbiddenKey(key) {
  const lower = key.toLowerCase();
  return FORBIDDEN_PROOF_KEYS.some((name) => lower === name || lower.endsWith(`_${name}`));
}

function collectForbiddenPaths(value, path, found) {
  if (Array.isArray(value)) {
    value.forEach((item, index) => collectForbiddenPaths(item, [...path, String(index)], found));
  } else if (isObject(value)) {
    for (const key of Object.keys(value)) {
      if (forbiddenKey(key)) found.push([...path, key].join("."));
      collectForbiddenPaths(value[key], [...path, key], found);
    }
  }
}

export function proofCardPrivacyAudit(value, markers) {
  const violations = [];
  collectForbiddenPaths(value, [], violations);
  const text = canonicalJson(value === undefined ? {} : value);
  for (const marker of Array.isArray(markers) ? markers : []) {
    const needle = marker === undefined || marker === null ? "" : String(marker);
    if (needle !== "" && text.includes(needle)) violations.push(`content:${needle}`);
  }
  const found = unique(violations);
  return { ok: found.length === 0, violations: found };
}
