// The backend's machine documents (report, note, vault) read this committed
// file: the verdict the page holds in demo mode, in the service's shape, with
// every list the documents draw. KELVANOR_WRITE_ACCOUNT_FIXTURES=1 writes it
// again after a change of the demo verdict.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
const { demoCompatibilityForLegacyGpu } = await import("../../src/app/automation/demo-fixtures.js");

describe("the verdict fixture of the machine documents", () => {
  test("is the page's demo verdict today", () => {
    const path = new URL("../../desktop/tests/fixtures/account/page-demo-compatibility.json", import.meta.url);
    const text = `${JSON.stringify(demoCompatibilityForLegacyGpu(), null, 2)}\n`;
    if (process.env.KELVANOR_WRITE_ACCOUNT_FIXTURES) writeFileSync(path, text);
    assert.equal(readFileSync(path, "utf8"), text);
  });
});
