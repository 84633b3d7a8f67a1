// Typing in the stack arena's fields and the board's address on the built
// page: with a board snapshot and a stack arena drawn, no key changes the
// page beyond its own field and the line under it (a redraw under the keys
// is what made them lag and land in the wrong field).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { TYPED_FIELDS, openTypingPage, typeIntoProbed } from "./support/typing-probe.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

describe("a keystroke redraws its own field only", () => {
  for (const [name, selector, panel] of TYPED_FIELDS) {
    test(name, async () => {
      const { page, errors } = await openTypingPage(browser, server.url, panel);
      try {
        const { outside } = await typeIntoProbed(page, selector, 12);
        assert.deepEqual(outside, Array(12).fill(0));
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});
