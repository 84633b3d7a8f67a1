// Every name the page calls by string exists: the wiring's bindings and any
// remaining call through the feature table name either a registered function
// or a panel on the not-built list, and the start-up sequence's names a
// composed start step or a panel on that list. A name called by string but
// held by nobody would otherwise answer "Action indisponible" forever, or
// start nothing, while its road is believed done. The feature table holds
// the automation hook's members and nothing else, and every start step is
// started.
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
// What the features read from above is handed in their mounts.
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const { DIRECT_BINDINGS, resolveAction } = await import("../../src/app/wiring-direct.js");
const { NOT_BUILT_NAMES } = await import("../../src/app/not-built.js");
const { HOOK_MEMBER_GROUPS } = await import("../../src/app/automation/test-hook.js");
const { START_STEPS } = await import("../../src/app/start-steps.js");
const { FIRST_RENDERS } = await import("../../src/app/startup.js");

const TABLE_CALL = /\b(?:callFeature|featureFunction)\(\s*"(\w+)"/g;
// Start-up's calls of its steps: a step run or started, a status poll's
// refresh (its third argument) and a stop on unload.
const STEP_CALL = /\b(?:start|runLogged)\(steps, "(\w+)"|\binstallStatusPoll\(steps, "\w+", "(\w+)"|\bsteps\.(\w+)\?\.\(/g;
// Names called through the table in one source text.
export function tableCallsIn(source) {
  return [...new Set([...source.matchAll(TABLE_CALL)].map((match) => match[1]))];
}

function startedNames() {
  const source = readFileSync("src/app/startup.js", "utf8");
  const names = [...source.matchAll(STEP_CALL)].map((match) => match[1] ?? match[2] ?? match[3]);
  return [...new Set([...names, ...FIRST_RENDERS])];
}

function calledNames() {
  const called = new Map();
  const add = (name, where) => called.set(name, [...(called.get(name) ?? []), where]);
  for (const [controls, eventName, action] of DIRECT_BINDINGS) {
    for (const name of resolveAction(action).needs) add(name, `${controls.join(",")} ${eventName}`);
  }
  const files = execFileSync("git", ["ls-files", "src/app"], { encoding: "utf8" })
    .split("\n")
    .filter((file) => file.endsWith(".js"));
  for (const file of files) for (const name of tableCallsIn(readFileSync(file, "utf8"))) add(name, file);
  for (const name of startedNames()) add(name, "start-up");
  return called;
}

describe("called names", () => {
  test("the collector reads calls through the table and nothing else", () => {
    const source = ['callFeature("alpha", 1);', 'featureFunction( "beta");', 'const notACall = "eta";'].join("\n");
    assert.deepEqual(tableCallsIn(source).sort(), ["alpha", "beta"]);
  });

  test("the start-up collector reads runs, starts, polls and unload stops", () => {
    const source = 'runLogged(steps, "alpha", 1);\nstart(steps, "beta");\ninstallStatusPoll(steps, "field", "gamma", 5);\nsteps.delta?.();\nstart(other, "eta");';
    assert.deepEqual([...source.matchAll(STEP_CALL)].map((match) => match[1] ?? match[2] ?? match[3]), ["alpha", "beta", "gamma", "delta"]);
  });

  test("every called name is registered, or a start step where start-up calls it, or on the not-built list", () => {
    const registered = new Set(featureNames());
    const notBuilt = new Set(NOT_BUILT_NAMES);
    const started = new Set(startedNames());
    const unknown = [...calledNames()]
      .filter(([name]) => !notBuilt.has(name) && !(started.has(name) ? Object.hasOwn(START_STEPS, name) : registered.has(name)))
      .map(([name, where]) => `${name} (${[...new Set(where)].join("; ")})`);
    assert.deepEqual(unknown, []);
  });

  test("the feature table holds the hook's members only, and start-up starts every start step", () => {
    const members = new Set(Object.values(HOOK_MEMBER_GROUPS).flat());
    assert.deepEqual(featureNames().filter((name) => !members.has(name)), []);
    const started = new Set(startedNames());
    assert.deepEqual(Object.keys(START_STEPS).filter((name) => !started.has(name)), []);
  });

  test("the not-built list names no registered function or start step and no name nobody calls", () => {
    const registered = new Set([...featureNames(), ...Object.keys(START_STEPS)]);
    const called = calledNames();
    assert.deepEqual(NOT_BUILT_NAMES.filter((name) => registered.has(name)), []);
    assert.deepEqual(NOT_BUILT_NAMES.filter((name) => !called.has(name)), []);
    assert.equal(new Set(NOT_BUILT_NAMES).size, NOT_BUILT_NAMES.length);
  });
});
