// The feature table: names in registration order, one owner per name, and
// calls of a name that is not built yet doing nothing.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callFeature, featureFunction, featureNames, registerFeatures } from "../../src/app/feature-functions.js";

describe("feature table", () => {
  const seen = [];
  registerFeatures({ first: (value) => seen.push(value) && "first", second: () => "second" });

  test("registered functions are found, listed in order and called with their arguments", () => {
    assert.deepEqual(featureNames(), ["first", "second"]);
    assert.equal(callFeature("first", 7), "first");
    assert.deepEqual(seen, [7]);
    assert.equal(typeof featureFunction("second"), "function");
  });

  test("a name not built yet is absent and its call does nothing", () => {
    assert.equal(featureFunction("notBuilt"), undefined);
    assert.equal(callFeature("notBuilt", 1), undefined);
    // Names of Object.prototype are not features either.
    assert.equal(featureFunction("toString"), undefined);
  });

  test("a second owner of a name or a value that is not a function is refused, and nothing of the batch is half-kept", () => {
    assert.throws(() => registerFeatures({ first: () => "again" }), /first: already registered/);
    assert.throws(() => registerFeatures({ third: () => 3, fourth: "text" }), /fourth: not a function/);
    assert.equal(callFeature("first", 8), "first");
    assert.equal(featureFunction("third"), undefined);
  });
});
