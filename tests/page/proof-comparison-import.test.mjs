// Importing a card file into the private comparison: the size is checked
// before the file is read, and again on the text's UTF-8 bytes; a card enters
// its slot only verified, and loading one clears the owner's statement.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import * as engineModule from "../../src/modules/benchmark-proof-engine/core.js";
import { exactBenchmark, protocolOf, scan, sealed } from "./support/proof-fixtures.mjs";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = Object.freeze({ ...engineModule });

const comparison = await import("../../src/app/proof/comparison-view.js");
const memory = comparison.privateMachineComparisonMemory;

function card(fields = {}) {
  const benchmark = exactBenchmark(fields);
  return sealed(engineModule.buildProofCard({ protocol: protocolOf(benchmark), benchmark, scan: scan() }));
}

// A file as the picker hands it over; `read` counts the reads.
function file(text, size = new TextEncoder().encode(text).length) {
  const handle = { size, reads: 0 };
  handle.text = async () => {
    handle.reads += 1;
    return text;
  };
  return handle;
}

describe("importing a card file", () => {
  test("600,000 bytes are refused before the file is read", async () => {
    const big = file("", 600_000);
    await assert.rejects(comparison.importPrivateMachineComparisonCard("a", big), /^Error: Carte trop volumineuse : 512 Ko maximum$/);
    assert.equal(big.reads, 0);
  });

  test("a text over the limit in UTF-8 bytes is refused even when the file claimed less", async () => {
    const text = JSON.stringify(card()).padEnd(300_000, " ") + "é".repeat(120_000);
    await assert.rejects(comparison.importPrivateMachineComparisonCard("a", file(text, 10)), /Carte trop volumineuse/);
  });

  test("exactly 524,288 bytes are accepted and the card enters its slot", async () => {
    const json = JSON.stringify(card());
    const text = json + " ".repeat(524_288 - new TextEncoder().encode(json).length);
    assert.equal(new TextEncoder().encode(text).length, 524_288);
    memory().ownerConfirmed = true;
    await comparison.importPrivateMachineComparisonCard("b", file(text));
    assert.equal(memory().cards.b.schema, "kelvanor.proof_card.v1");
    assert.equal(memory().integrity.b, true);
    assert.equal(memory().ownerConfirmed, false, "a new card asks the owner again");
  });

  test("unparsable text and a tampered card never enter a slot", async () => {
    comparison.resetPrivateMachineComparison();
    await assert.rejects(comparison.importPrivateMachineComparisonCard("a", file("{ pas du JSON")));
    const tampered = card();
    tampered.measurement.tokens_per_second = 1;
    await assert.rejects(comparison.importPrivateMachineComparisonCard("a", file(JSON.stringify(tampered))), /SHA-256 incohérent/);
    assert.equal(memory().cards.a, null);
  });

  test("a comparison, then the checkbox clears the result", async () => {
    comparison.resetPrivateMachineComparison();
    await comparison.setPrivateMachineComparisonCard("a", card());
    await comparison.setPrivateMachineComparisonCard("b", card({ estimated_tokens_per_second: 50 }));
    memory().ownerConfirmed = true;
    const result = comparison.comparePrivateMachines();
    assert.equal(result.comparable, true, result.blockers.join(" · "));
    assert.equal(memory().result, result);
    comparison.handlePrivateMachineOwnerConsent();
    assert.equal(memory().result, null);
    assert.equal(memory().ownerConfirmed, false);
  });

  test("the reset empties the whole memory", async () => {
    await comparison.setPrivateMachineComparisonCard("a", card());
    comparison.resetPrivateMachineComparison();
    assert.deepEqual(memory(), { cards: { a: null, b: null }, integrity: { a: false, b: false }, ownerConfirmed: false, result: null });
  });
});
