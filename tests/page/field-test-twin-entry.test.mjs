// The field-test entry's twin members, read from the readiness report's twin
// in its documented nested shape and from a flat summary alike.
import assert from "node:assert/strict";
import { test } from "node:test";
import { MACHINES, ctxFor } from "./machine-fixtures.mjs";
import { fieldTestMachineEntry } from "../../src/app/field-test/field-test.js";

const nested = { ok: true, decision: { key: "candidate", label: "Scénario utile à vérifier" }, compatibility: { status: "probable", confidence: "low" }, confidence: "low" };
const flat = { ok: true, decision: "no_buy", label: "Conserver", compatibility: "compatible", confidence: "high" };

test("the twin's decision and compatibility reach the field-test entry", () => {
  const cases = [
    ["nested report shape", nested, ["candidate", "probable", "low"]],
    ["flat summary", flat, ["no_buy", "compatible", "high"]],
    ["no twin", null, ["not_simulated", "unknown", "none"]],
  ];
  for (const [name, twin, expected] of cases) {
    const ctx = ctxFor(MACHINES.gtx1080ti(), { neighbours: { readinessReportSource: () => ({ upgrade_digital_twin: twin }) } });
    const entry = fieldTestMachineEntry(ctx, "auto");
    assert.deepEqual(
      [entry.upgrade_digital_twin_decision, entry.upgrade_digital_twin_compatibility, entry.upgrade_digital_twin_confidence],
      expected,
      name,
    );
  }
});
