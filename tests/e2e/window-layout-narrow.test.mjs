// The real window (WebKitGTK under Xvfb) at a phone's width: before the scan
// the status line rests on "Prêt à analyser ce PC"; after it no tab scrolls
// sideways, the Tests tab's long pack names included, and the status line
// stays in view at the bottom of every tab.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { join } from "node:path";
import { startWindow, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const windowBinary = process.env.KELVANOR_WINDOW_TEST_BINARY ?? join(buildDir, "kelvanor-window-test");
const TABS = ["overview", "machine", "models", "tests", "assistant", "workflows", "account"];

describe("the real window at 400 px", () => {
  let window;
  before(async () => {
    window = await startWindow({ binary: windowBinary, env: { OLLAMA_HOST: "127.0.0.1:9" } });
    await window.session.command("POST", "/window/rect", { width: 400, height: 800 });
  });
  after(async () => {
    await window?.stop();
  });
  const execute = (script, args = []) => window.session.execute(script, args);

  test("before the scan the status line rests on the analysis step's one name", async () => {
    await waitFor(() => execute("return typeof window.__KELVANOR_TEST__ === 'object';"));
    assert.equal(await execute("return document.getElementById('statusText').textContent;"), "Prêt à analyser ce PC");
  });

  test("after the scan no tab scrolls sideways and the status line is in view at each tab's bottom", async () => {
    await execute("document.getElementById('scanBtn').click();");
    await waitFor(() => execute("return document.getElementById('machineKey').textContent !== 'non scannée';"), 60_000);
    assert.ok((await execute("return document.documentElement.clientWidth;")) <= 400);
    for (const tab of TABS) {
      const place = await execute(
        `const name = arguments[0];
         document.querySelector('[data-workspace-tab-target="' + name + '"]').click();
         const picker = document.getElementById('workspaceSectionSelect');
         picker.value = '__all__';
         picker.dispatchEvent(new Event('change'));
         for (const details of document.querySelectorAll('#workspaceContent details')) details.open = true;
         window.scrollTo(0, document.documentElement.scrollHeight);
         const line = document.querySelector('[role="status"]').getBoundingClientRect();
         const view = document.documentElement.clientWidth;
         const wide = [...document.querySelectorAll('body *')]
           .filter((element) => element.getClientRects().length && element.getBoundingClientRect().right > view + 1)
           .slice(0, 4).map((element) => (element.id || element.className) + ' ' + Math.round(element.getBoundingClientRect().right));
         return { sideways: document.documentElement.scrollWidth - view, wide, top: line.top, bottom: line.bottom, height: innerHeight };`,
        [tab],
      );
      assert.ok(place.sideways <= 0, `${tab} scrolls ${place.sideways} px sideways: ${place.wide.join(", ")}`);
      assert.ok(place.top >= 0 && place.bottom <= place.height, `${tab}: the status line stands at ${Math.round(place.top)} px`);
    }
  });
});
