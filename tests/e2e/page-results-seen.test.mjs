// Results seen where they happen, in Chromium inside a recording fake of the
// shell: the status line sits under the header in every view and at both
// widths; with the maker's service unreachable, the analysis and the
// catalogue refresh say so and keep the local scan instead of reading as a
// verdict, in two lines of the status line that "Détails" unfolds.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { testScan } from "./support/test-scan.mjs";
import { WORKSPACE_TABS } from "../../src/app/shell/workspace-tables.js";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

// The backend's text for a refused connection, as its HTTP client writes it.
const UNREACHABLE =
  "Impossible de contacter Kelvanor: connexion au serveur impossible : vérifiez qu'il est démarré et que le réseau est disponible, puis réessayez. Détail : Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";

async function openPage(answers, width = 1400) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.setViewportSize({ width, height: width > 500 ? 1000 : 800 });
  await page.addInitScript(fakeShell, { scan: testScan(), answers });
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
const waitText = (page, id, expected) =>
  page.waitForFunction(([wanted, value]) => document.getElementById(wanted).textContent === value, [id, expected]);

describe("status line", () => {
  for (const width of [1400, 400]) {
    test(`under the header in every view at ${width} px, with its last message`, async () => {
      const { page, errors } = await openPage({}, width);
      try {
        await page.evaluate(() => document.getElementById("scanBtn").click());
        await waitText(page, "statusText", "Scan termine");
        for (const tab of WORKSPACE_TABS) {
          await page.evaluate((name) => window.__KELVANOR_TEST__.setWorkspaceTab(name), tab);
          const line = page.locator("#statusText");
          assert.equal(await line.isVisible(), true, tab);
          const [header, status] = [await page.locator(".topbar").boundingBox(), await line.boundingBox()];
          assert.ok(status.y >= header.y + header.height - 1, `${tab}: under the header`);
          assert.equal(await text(page, "statusText"), "Scan termine", tab);
        }
        assert.equal(await page.getAttribute("#statusText", "role"), "status");
        assert.equal(await page.getAttribute("#statusText", "aria-live"), "polite");
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe("maker's service unreachable", () => {
  test("the analysis and the catalogue refresh report the failure and keep the scan", async () => {
    const { page, errors } = await openPage({ check_compatibility: `() => { throw ${JSON.stringify(UNREACHABLE)}; }` });
    try {
      // The page's sentence first; the reason, cut to its 220 characters, last.
      const failure = `Classement indisponible : le classement des modèles a besoin du service Kelvanor ; le scan local est conservé. ${Array.from(UNREACHABLE).slice(0, 220).join("")}`;
      await page.evaluate(() => document.getElementById("prepareBtn").click());
      await waitText(page, "statusText", failure);
      // The analysis never ends on its success sentence.
      await page.waitForTimeout(300);
      assert.equal(await text(page, "statusText"), failure);
      const verdict = await page.evaluate(() => document.querySelector("#verdictBox .verdict-text").textContent);
      assert.equal(verdict, failure);
      assert.equal((await text(page, "blockedList")).includes("cohérente pour son segment"), false);
      assert.equal(await text(page, "cpuText"), "Test CPU");

      await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("models"));
      await page.evaluate(() => document.getElementById("refreshCatalogBtn").click());
      await page.waitForFunction(() => window.__fake.calls.filter((call) => call.name === "check_compatibility").length === 2);
      await waitText(page, "statusText", failure);
      await page.waitForTimeout(300);
      assert.equal(await text(page, "statusText"), failure);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("at 400 px its long failure holds two lines of the status line, and Détails shows it whole", async () => {
    const { page, errors } = await openPage({ check_compatibility: `() => { throw ${JSON.stringify(UNREACHABLE)}; }` }, 400);
    try {
      await page.evaluate(() => document.getElementById("prepareBtn").click());
      await page.waitForFunction(() => !document.getElementById("statusDetailsBtn").hidden);
      const measure = () =>
        page.evaluate(() => {
          const line = document.getElementById("statusText");
          const height = line.getBoundingClientRect().height;
          return { lines: height / parseFloat(getComputedStyle(line).lineHeight), cut: line.scrollHeight > line.clientHeight + 1 };
        });
      const folded = await measure();
      assert.ok(folded.lines <= 2.05 && folded.cut, JSON.stringify(folded));
      const whole = await text(page, "statusText");
      await page.click("#statusDetailsBtn");
      assert.equal((await measure()).cut, false);
      assert.equal(await page.getAttribute("#statusDetailsBtn", "aria-expanded"), "true");
      // The next message folds the line again.
      await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("models"));
      await page.evaluate(() => document.getElementById("refreshCatalogBtn").click());
      await page.waitForFunction(() => document.getElementById("statusDetailsBtn").getAttribute("aria-expanded") === "false");
      assert.equal(await text(page, "statusText"), whole);
      assert.ok((await measure()).lines <= 2.05);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
