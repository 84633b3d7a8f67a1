// @ts-check
// The scan's installed-model records as the backend reads them: each field
// has one member, and its reader also takes an older alias ("name" for
// "model_name", "tag" for "model_tag", "source" for "runtime"). A record that
// holds both members of a pair is refused by every command that takes the
// scan ("duplicate field `runtime`"), so the page keeps the scan's own member.
import { isObject } from "../shell/values.js";

const ALIASES = [
  ["model_name", "name"],
  ["model_tag", "tag"],
  ["runtime", "source"],
];


function withoutAliases(record) {
  if (!isObject(record)) return record;
  const doubled = ALIASES.filter(([own, alias]) => Object.hasOwn(record, own) && Object.hasOwn(record, alias));
  if (!doubled.length) return record;
  const copy = { ...record };
  for (const [, alias] of doubled) delete copy[alias];
  return copy;
}

// The scan with every installed-model record reduced to one member per
// field; the same object when nothing had to change.
/** @param {any} scan */
export function scanWithSingleModelFields(scan) {
  if (!isObject(scan) || !Array.isArray(scan.installed_models)) return scan;
  const records = scan.installed_models.map(withoutAliases);
  if (records.every((record, index) => record === scan.installed_models[index])) return scan;
  return { ...scan, installed_models: records };
}
