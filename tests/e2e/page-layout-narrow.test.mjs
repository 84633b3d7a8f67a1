// The built page at a phone's width and at a desktop's, as a user scrolls
// it: no tab scrolls sideways, the status line stays in view under the header
// at the bottom of every tab, a result shows where its button was pressed,
// and the experiment, arena, router and image panels keep every label apart
// from its value (an id from its count, a caption from its figure).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { TABS, scannedPage, showTab, touchingTexts } from "./support/page-layout.mjs";

let started;
useBrowserAndServer((value) => (started = value));

const SIZES = [
  { width: 400, height: 800 },
  { width: 1400, height: 1000 },
];

// Runs in the page: how far the document reaches past the view's right
// edge, and the widest elements that cause it.
function sidewaysOverflow() {
  const view = document.documentElement.clientWidth;
  const wide = [];
  for (const element of document.querySelectorAll("body *")) {
    if (!element.getClientRects().length) continue;
    const right = element.getBoundingClientRect().right;
    if (right > view + 1) wide.push(`${element.tagName.toLowerCase()}#${element.id || element.className}: ${Math.round(right)} px`);
  }
  return { scroll: document.documentElement.scrollWidth - view, wide: wide.slice(0, 5) };
}

// Runs in the page: the status line's place once the page is scrolled to
// its bottom.
function statusAtBottom() {
  window.scrollTo(0, document.documentElement.scrollHeight);
  const line = document.querySelector('[role="status"]').getBoundingClientRect();
  return { top: line.top, bottom: line.bottom, height: line.height, view: window.innerHeight, scrolled: window.scrollY };
}

const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

for (const size of SIZES) {
  describe(`at ${size.width} by ${size.height}`, () => {
    test("no tab scrolls sideways, and at the bottom of every tab the status line is in view", async () => {
      const { page, errors } = await scannedPage(started, size);
      try {
        for (const tab of TABS) {
          await showTab(page, tab);
          const overflow = await page.evaluate(sidewaysOverflow);
          assert.ok(overflow.scroll <= 0, `${tab} scrolls ${overflow.scroll} px sideways: ${overflow.wide.join(", ")}`);
          const place = await page.evaluate(statusAtBottom);
          await settle(page);
          const line = await page.evaluate(statusAtBottom);
          assert.ok(place.scrolled > 0 || tab === "overview", `${tab} did not scroll`);
          assert.ok(line.height > 0 && line.top >= 0 && line.bottom <= line.view, `${tab}: the status line stands at ${Math.round(line.top)} px`);
        }
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });

    test("Sarvolen on Accueil shows the vault it made on Accueil, and the status line says it in view", async () => {
      const { page, errors } = await scannedPage(started, size);
      try {
        await showTab(page, "overview");
        const sarvolen = page.locator("#saveReadinessMemoryBtn");
        await sarvolen.scrollIntoViewIfNeeded();
        await sarvolen.click();
        await page.waitForFunction(() => document.getElementById("statusText").textContent.includes("Vault Sarvolen généré"), null, { timeout: 20_000 });
        const seen = await page.evaluate(() => {
          const shown = (element) => element && element.getClientRects().length > 0;
          const results = [...document.querySelectorAll("#workspaceContent [data-sarvolen-result]")].filter(shown);
          const line = document.querySelector('[role="status"]').getBoundingClientRect();
          return { results: results.map((element) => element.textContent.trim()), lineInView: line.top >= 0 && line.bottom <= window.innerHeight };
        });
        assert.equal(seen.results.length, 1, JSON.stringify(seen));
        assert.match(seen.results[0], /Vault Sarvolen généré/);
        assert.ok(seen.lineInView, JSON.stringify(seen));
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });

    test("the experiment, arena, router, agent and image panels keep each label apart from its value", async () => {
      const { page, errors } = await scannedPage(started, size);
      try {
        // Each canned state, then its panel in its own tab, before the next
        // state redraws the page.
        const states = [
          ["applyTolvenarState", [], ".tolvenar-panel", "workflows"],
          ["applyWorkstackArenaState", [], ".workstack-arena-panel", "workflows"],
          ["applyCapabilityRouterState", [], ".capability-router-panel", "workflows"],
          ["applyAgentRuntimeDoctorState", [], ".agent-runtime-doctor-panel", "assistant"],
          ["applyImageModelLibraryState", [{ stage: "completed", workflow_exported: true, tab: "installed" }], ".image-readiness-panel", "machine"],
        ];
        const faults = new Set();
        for (const [state, args, selector, tab] of states) {
          await page.evaluate(([name, values]) => window.__KELVANOR_TEST__[name](...values), [state, args]);
          await showTab(page, tab);
          const words = await page.evaluate((s) => [...document.querySelectorAll(s)].filter((e) => e.getClientRects().length > 0).map((e) => e.innerText.length), selector);
          assert.ok(words.length === 1 && words[0] > 200, `${selector} is not drawn in ${tab}: ${words}`);
          for (const fault of await page.evaluate(touchingTexts, selector)) faults.add(fault);
        }
        assert.deepEqual([...faults], []);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  });
}
