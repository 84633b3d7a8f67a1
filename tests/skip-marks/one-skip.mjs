// One test skipped beside one that passes unless told to fail: what CTest
// reads of node's summary is checked by node-skip-marks.cmake.
import { test } from "node:test";
import assert from "node:assert/strict";

test("needs an absent tool", { skip: "the tool is absent" }, () => {});

test("passes unless told to fail", () => {
  assert.equal(process.env.SKIP_MARKS_FAIL, undefined);
});
