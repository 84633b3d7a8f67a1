// The lifecycle most page files share: the static server of the built page
// and one Chromium, started before the file's tests and closed after them.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { collectPageErrors, launchChromium } from "./chromium.mjs";
import { startStaticServer } from "./static-server.mjs";

// `use` receives { browser, server } once both are up.
export function useBrowserAndServer(use) {
  let started = {};
  before(async () => {
    started = { server: await startStaticServer(), browser: await launchChromium() };
    use(started);
  });
  after(async () => {
    await started.browser?.close();
    await started.server?.close();
  });
}

// For files whose tests each drive the built page in demo mode: the returned
// `withPage(run)` opens a fresh page, runs `run(page)`, requires that the page
// reported no error, and closes it.
export function useDemoPage() {
  let started = {};
  useBrowserAndServer((up) => {
    started = up;
  });
  return async function withPage(run) {
    const page = await started.browser.newPage();
    const errors = collectPageErrors(page);
    try {
      await page.goto(started.server.url, { waitUntil: "load" });
      await run(page);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  };
}
