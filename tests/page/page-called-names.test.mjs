// Every name the page calls by string exists: the wiring's rules and
// bindings, the start-up sequence and any remaining call through the feature
// table name either a registered function or a panel on the not-built list.
// A name called by string but registered by nobody would otherwise answer
// "Action indisponible" forever while its road is believed done.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();
const { featureNames } = await import("../../src/app/feature-functions.js");
await import("../../src/app/page-backend.js");
await import("../../src/app/features.js");
const { DELEGATED_RULES } = await import("../../src/app/wiring-delegated.js");
const { DIRECT_BINDINGS, resolveAction } = await import("../../src/app/wiring-direct.js");
const { NOT_BUILT_NAMES } = await import("../../src/app/not-built.js");

const TABLE_CALL = /\b(?:callFeature|callFeatureLogged|featureFunction|hasFeature|redrawFeatures|start)\(\s*(?:\[\s*)?"(\w+)"/g;
const NAME_LIST = /^(?:export )?const [A-Z_]+(?:RENDERS|VIEWS) = (?:Object\.freeze\()?\[([^\]]*)\]/gm;

// Names called through the table in one source text: direct calls, the
// first name of a redraw list, and the named lists of redraws.
export function tableCallsIn(source) {
  const names = [...source.matchAll(TABLE_CALL)].map((match) => match[1]);
  for (const match of source.matchAll(/redrawFeatures\(\s*\[([^\]]*)\]/g)) names.push(...[...match[1].matchAll(/"(\w+)"/g)].map((m) => m[1]));
  for (const match of source.matchAll(NAME_LIST)) names.push(...[...match[1].matchAll(/"(\w+)"/g)].map((m) => m[1]));
  return [...new Set(names)];
}

function calledNames() {
  const called = new Map();
  const add = (name, where) => called.set(name, [...(called.get(name) ?? []), where]);
  for (const rule of DELEGATED_RULES) for (const name of rule.needs) add(name, `rule ${rule.attribute}`);
  for (const [controls, eventName, action] of DIRECT_BINDINGS) {
    for (const name of resolveAction(action).needs) add(name, `${controls.join(",")} ${eventName}`);
  }
  const files = execFileSync("git", ["ls-files", "src/app"], { encoding: "utf8" })
    .split("\n")
    .filter((file) => file.endsWith(".js"));
  for (const file of files) for (const name of tableCallsIn(readFileSync(file, "utf8"))) add(name, file);
  return called;
}

describe("called names", () => {
  test("the collector reads direct calls, redraw lists and named view lists", () => {
    const source = [
      'callFeature("alpha", 1);',
      "callFeatureLogged( \"beta\");",
      'redrawFeatures(["gamma", "delta"]);',
      'export const CURRENT_BENCHMARK_VIEWS = ["epsilon",\n  "zeta"];',
      'const notACall = "eta";',
    ].join("\n");
    assert.deepEqual(tableCallsIn(source).sort(), ["alpha", "beta", "delta", "epsilon", "gamma", "zeta"]);
  });

  test("every called name is registered or on the not-built list", () => {
    const registered = new Set(featureNames());
    const notBuilt = new Set(NOT_BUILT_NAMES);
    const unknown = [...calledNames()]
      .filter(([name]) => !registered.has(name) && !notBuilt.has(name))
      .map(([name, where]) => `${name} (${[...new Set(where)].join("; ")})`);
    assert.deepEqual(unknown, []);
  });

  test("the not-built list names no registered function and no name nobody calls", () => {
    const registered = new Set(featureNames());
    const called = calledNames();
    assert.deepEqual(NOT_BUILT_NAMES.filter((name) => registered.has(name)), []);
    assert.deepEqual(NOT_BUILT_NAMES.filter((name) => !called.has(name)), []);
    assert.equal(new Set(NOT_BUILT_NAMES).size, NOT_BUILT_NAMES.length);
  });
});
