// The backend writes page-sealed documents with its own copy of the page's
// number form; this pins that copy to what JavaScript itself prints.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

const fixture = new URL("../../desktop/tests/fixtures/float_vectors.json", import.meta.url);
const { vectors } = JSON.parse(readFileSync(fixture, "utf8"));

function fromBits(hex) {
  const view = new DataView(new ArrayBuffer(8));
  view.setBigUint64(0, BigInt("0x" + hex));
  return view.getFloat64(0);
}

test("String(x) gives the ecmascript form of every float vector", () => {
  assert.ok(vectors.length > 0);
  for (const { note, bits, ecmascript } of vectors) {
    assert.equal(String(fromBits(bits)), ecmascript, note);
  }
});

test("JSON.stringify agrees with String(x) for every vector", () => {
  for (const { note, bits, ecmascript } of vectors) {
    assert.equal(JSON.stringify({ x: fromBits(bits) }), `{"x":${ecmascript}}`, note);
  }
});
