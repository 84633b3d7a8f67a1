// What a lower floor reads from above is handed in by the composition: a
// call goes to what was handed in, and a call before that, or a name the
// module never listed, fails loudly instead of doing nothing.
import assert from "node:assert/strict";
import { test } from "node:test";
import { handedIn } from "../../src/app/shell/handed-in.js";

test("a handed-in name forwards its arguments and answer once provided, and throws naming the module before", () => {
  const { use, provide } = handedIn("machine/render-pass", ["draw"]);
  assert.throws(() => use.draw(1), /machine\/render-pass: draw is not handed in/);
  provide({ draw: (a, b) => a + b });
  assert.equal(use.draw(2, 3), 5);
});

test("the composition can hand in only what the module listed, and only functions", () => {
  const { use, provide } = handedIn("runtime/model-removal", ["clear"]);
  assert.throws(() => provide({ redraw: () => {} }), /runtime\/model-removal: redraw is not read here/);
  assert.throws(() => provide({ clear: "text" }), /clear is not a function/);
  assert.equal(use.redraw, undefined);
  assert.throws(() => use.clear(), /clear is not handed in/);
});
