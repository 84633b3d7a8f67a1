import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  BENCHMARK_PROOF_ENGINE_MISSING,
  RELEASE_UPDATE_POLICY_MISSING,
  bindPageModules,
  shellHandles,
} from "../../src/app/bootstrap-core.js";
import * as constants from "../../src/app/constants.js";
import { escapeHtml } from "../../src/app/escape.js";
import { STANDARD_PROMPT } from "../../src/modules/benchmark-proof-engine/core.js";

describe("shell handles", () => {
  test("outside the shell both handles are undefined", () => {
    assert.deepEqual(shellHandles({}), { invoke: undefined, listen: undefined });
  });
  test("missing levels and non-functions never throw", () => {
    for (const shell of [null, 1, "x", { core: null }, { core: { invoke: "no" } }, { event: {} }]) {
      const handles = shellHandles({ __KELVANOR_SHELL__: shell });
      assert.equal(handles.invoke, undefined);
      assert.equal(handles.listen, undefined);
    }
    const hostile = { get __KELVANOR_SHELL__() { throw new Error("boom"); } };
    assert.deepEqual(shellHandles(hostile), { invoke: undefined, listen: undefined });
  });
  test("the event section's listen wins, the core's is the fallback", () => {
    const calls = [];
    const core = { invoke: (name) => calls.push(["invoke", name]), listen: () => calls.push(["core.listen"]) };
    const shell = { core, event: { listen: () => calls.push(["event.listen"]) } };
    shellHandles({ __KELVANOR_SHELL__: shell }).listen();
    shellHandles({ __KELVANOR_SHELL__: { core } }).listen();
    shellHandles({ __KELVANOR_SHELL__: { core, event: { listen: 0 } } }).invoke("scan_machine");
    assert.deepEqual(calls, [["event.listen"], ["core.listen"], ["invoke", "scan_machine"]]);
  });
  test("a handle keeps its section as receiver", () => {
    const core = { name: "core", invoke() { return this.name; } };
    assert.equal(shellHandles({ __KELVANOR_SHELL__: { core } }).invoke(), "core");
  });
});

describe("page modules", () => {
  const policy = Object.freeze({ updateStatus() {} });
  const engine = Object.freeze({ canonicalJson() {} });
  const logic = { __KELVANOR_RELEASE_UPDATE_POLICY__: policy, __KELVANOR_BENCHMARK_PROOF_ENGINE__: engine };

  const stops = [
    ["release policy removed", { __KELVANOR_BENCHMARK_PROOF_ENGINE__: engine }, RELEASE_UPDATE_POLICY_MISSING],
    ["both logic modules removed", {}, RELEASE_UPDATE_POLICY_MISSING],
    ["proof engine removed", { __KELVANOR_RELEASE_UPDATE_POLICY__: policy }, BENCHMARK_PROOF_ENGINE_MISSING],
    ["release policy falsy", { ...logic, __KELVANOR_RELEASE_UPDATE_POLICY__: 0 }, RELEASE_UPDATE_POLICY_MISSING],
    ["proof engine falsy", { ...logic, __KELVANOR_BENCHMARK_PROOF_ENGINE__: "" }, BENCHMARK_PROOF_ENGINE_MISSING],
  ];
  for (const [name, scope, message] of stops) {
    test(`stops when ${name}`, () => assert.throws(() => bindPageModules(scope), { message }));
  }

  test("the proof engine is never read when the release policy is missing", () => {
    const scope = {
      get __KELVANOR_BENCHMARK_PROOF_ENGINE__() {
        throw new Error("read too early");
      },
    };
    assert.throws(() => bindPageModules(scope), { message: RELEASE_UPDATE_POLICY_MISSING });
  });

  test("missing or falsy data modules get empty offline fallbacks", () => {
    for (const falsy of [undefined, null, 0, ""]) {
      const bound = bindPageModules({ ...logic, __KELVANOR_RUNTIME_DRIVER_MATRIX__: falsy, __KELVANOR_PRIVATE_WORKLOAD_PACKS__: falsy });
      assert.equal(bound.RUNTIME_DRIVER_MATRIX.version, "offline-fallback");
      assert.equal(bound.PRIVATE_WORKLOAD_CATALOG.version, "offline-fallback");
      assert.deepEqual(bound.PRIVATE_WORKLOAD_CATALOG.packs, []);
      assert.equal(bound.RUNTIME_DRIVER_MATRIX.vendors.nvidia, undefined);
      assert.equal(bound.RUNTIME_DRIVER_MATRIX.backends.cuda, undefined);
      assert.equal(bound.PRIVATE_WORKLOAD_CATALOG.policy.max_models_per_run, 3);
      assert.equal(bound.RELEASE_UPDATE_POLICY, policy);
    }
  });

  test("present modules are bound as they are", () => {
    const matrix = { version: "2026-07" };
    const bound = bindPageModules({ ...logic, __KELVANOR_RUNTIME_DRIVER_MATRIX__: matrix });
    assert.equal(bound.RUNTIME_DRIVER_MATRIX, matrix);
    assert.equal(bound.BENCHMARK_PROOF_ENGINE, engine);
  });
});

describe("constants and built-in tables", () => {
  test("usage profiles point at existing arena and test profiles", () => {
    for (const [key, profile] of Object.entries(constants.USAGE_PROFILES)) {
      assert.ok(profile.arena in constants.ARENA_USAGE_PROFILES, key);
      assert.ok(profile.test in constants.TEST_PROFILES, key);
    }
    assert.deepEqual(Object.keys(constants.RECOMMENDATION_USAGE_TASKS), Object.keys(constants.USAGE_PROFILES));
  });
  test("the commons standard prompt is the proof engine's, character for character", () => {
    assert.equal(constants.BENCHMARK_COMMONS_STANDARD_PROMPT, STANDARD_PROMPT);
  });
  test("the objective arena prompt has seven lines and no final line feed", () => {
    const lines = constants.ARENA_OBJECTIVE_PROMPT.split("\n");
    assert.equal(lines.length, 7);
    assert.equal(lines[3], '3. Corrige en français naturel : "la vram accelere inference local".');
    assert.equal(constants.ARENA_OBJECTIVE_PROMPT.endsWith("\n"), false);
  });
  test("listed names are frozen", () => {
    for (const list of [constants.LOCAL_MCP_TOOL_NAMES, constants.LOCAL_MCP_RESOURCE_URIS, constants.LOCAL_ACTION_TOOL_NAMES]) {
      assert.ok(Object.isFrozen(list));
    }
  });
  test("schema names follow the versioned form", () => {
    const names = Object.entries(constants).filter(([key]) => key.endsWith("_SCHEMA") || key.endsWith("_PROTOCOL"));
    for (const [key, value] of names) assert.match(value, /^kelvanor\.[a-z_.]+\.v[0-3]$/, key);
  });
});

describe("escape helper", () => {
  const cases = [
    ['<img src=x onerror="alert(1)">', "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;"],
    ["Tom & Jerry's", "Tom &amp; Jerry&#39;s"],
    [null, ""],
    [42, "42"],
  ];
  for (const [input, expected] of cases) test(String(input), () => assert.equal(escapeHtml(input), expected));
});
