// The built page as a user sees it at a desktop width and a phone width, with
// the demo scan drawn, every tab shown with all its sections and every
// folded block open: each form label sits with its own control, no text runs
// out of its box, and at 400 px the navigation is on the first screen.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

let started;
useBrowserAndServer((value) => (started = value));

const WIDTHS = [
  { width: 1400, height: 1000 },
  { width: 400, height: 800 },
];

async function scannedPage({ width, height }) {
  const page = await started.browser.newPage();
  const errors = collectPageErrors(page);
  await page.setViewportSize({ width, height });
  await page.goto(started.server.url, { waitUntil: "load" });
  await page.evaluate(() => localStorage.clear());
  await page.reload({ waitUntil: "load" });
  await page.evaluate(() => document.getElementById("prepareBtn").click());
  await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Analyse prête"), null, {
    timeout: 20_000,
  });
  return { page, errors };
}

async function showTab(page, tab) {
  await page.evaluate((name) => {
    document.querySelector(`[data-workspace-tab-target="${name}"]`).click();
    const picker = document.getElementById("workspaceSectionSelect");
    picker.value = "__all__";
    picker.dispatchEvent(new Event("change"));
    for (const details of document.querySelectorAll("#workspaceContent details")) details.open = true;
  }, tab);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Runs in the page: every shown form label and its control, and where they
// stand. A label wrapping its control is one cell by construction.
function labelPlacements() {
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  const rect = (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  };
  const out = [];
  for (const label of document.querySelectorAll("#workspaceContent label")) {
    const control = label.control;
    if (!control || !shown(label) || !shown(control) || label.contains(control)) continue;
    out.push({
      text: label.textContent.trim(),
      // In a form grid each pair has a cell of its own; elsewhere the pair
      // at least shares its parent.
      sameCell:
        label.parentElement === control.parentElement &&
        (getComputedStyle(label.parentElement).display !== "grid" || label.parentElement.querySelectorAll("label").length === 1),
      label: rect(label),
      control: rect(control),
    });
  }
  return out;
}

// Runs in the page: text elements of the panels whose content is wider than
// their box without the box meaning to scroll, and section picker options
// cut at the select's width.
function overflowingText() {
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  const hasText = (element) => [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
  const faults = [];
  for (const element of document.querySelectorAll("#workspaceContent *, .workspace-nav *, .topbar *")) {
    if (!hasText(element) || !shown(element)) continue;
    const style = getComputedStyle(element);
    // Boxes that scroll, and one-line badges that end in an ellipsis by
    // design, hold their overflow on purpose.
    if (["auto", "scroll"].includes(style.overflowX) || style.textOverflow === "ellipsis") continue;
    if (element.scrollWidth > element.clientWidth + 1 && element.clientWidth > 0) {
      faults.push(`${element.tagName.toLowerCase()}#${element.id || element.className}: ${element.textContent.trim().slice(0, 40)}`);
    }
  }
  const picker = document.getElementById("workspaceSectionSelect");
  const style = getComputedStyle(picker);
  const probe = document.createElement("span");
  probe.style.font = style.font;
  probe.style.position = "absolute";
  probe.style.whiteSpace = "pre";
  document.body.append(probe);
  // The arrow of a select takes about 20 px beside the text.
  const room = picker.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
  for (const option of picker.options) {
    probe.textContent = option.textContent;
    if (probe.getBoundingClientRect().width > room) faults.push(`section picker: ${option.textContent}`);
  }
  probe.remove();
  return faults;
}

const TABS = ["overview", "machine", "models", "tests", "assistant", "workflows", "account"];

for (const size of WIDTHS) {
  describe(`at ${size.width} by ${size.height}`, () => {
    test("each form label stands with its own control, above it or beside it", async () => {
      const { page, errors } = await scannedPage(size);
      try {
        let checked = 0;
        for (const tab of TABS) {
          await showTab(page, tab);
          for (const { text, sameCell, label, control } of await page.evaluate(labelPlacements)) {
            checked += 1;
            assert.ok(sameCell, `${tab}: "${text}" and its control are in different cells`);
            const above = label.bottom <= control.top + 2 && control.top - label.bottom < 24 && Math.abs(label.left - control.left) < 4;
            const beside = label.top < control.bottom && control.top < label.bottom && label.right <= control.left + 2;
            assert.ok(above || beside, `${tab}: "${text}" is neither above nor beside its control`);
          }
        }
        assert.ok(checked >= 20, `only ${checked} labelled controls were shown`);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });

    test("no text runs out of its box", async () => {
      const { page, errors } = await scannedPage(size);
      try {
        for (const tab of TABS) {
          await showTab(page, tab);
          assert.deepEqual(await page.evaluate(overflowingText), [], `tab ${tab}`);
        }
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  });
}

describe("verdict and header", () => {
  test("the hardware potential card keeps its caption apart from its value and most of the row", async () => {
    for (const size of WIDTHS) {
      const { page } = await scannedPage(size);
      try {
        await showTab(page, "machine");
        const layout = await page.evaluate(() => {
          const label = document.querySelector("#verdictBox .verdict-head .label");
          const value = document.querySelector("#verdictBox .verdict-score-label");
          const head = label.closest(".verdict-head").getBoundingClientRect();
          const block = label.parentElement.getBoundingClientRect();
          return { labelBottom: label.getBoundingClientRect().bottom, valueTop: value.getBoundingClientRect().top, share: block.width / head.width };
        });
        assert.ok(layout.labelBottom <= layout.valueTop + 1, `${size.width}: the caption runs into its value`);
        assert.ok(layout.share > 0.5, `${size.width}: the card takes ${Math.round(layout.share * 100)} % of its row`);
      } finally {
        await page.close();
      }
    }
  });

  test("the primary button's glyph stands on its label's line", async () => {
    for (const size of WIDTHS) {
      const { page } = await scannedPage(size);
      try {
        await showTab(page, "models");
        const { glyph, shift } = await page.evaluate(() => {
          const button = document.getElementById("prepareBtn");
          const labelTop = () => button.querySelector("span").getBoundingClientRect().top;
          const glyph = getComputedStyle(button, "::before").content;
          const withGlyph = labelTop();
          const noGlyph = document.createElement("style");
          noGlyph.textContent = "#prepareBtn::before { content: none !important; }";
          document.head.append(noGlyph);
          const without = labelTop();
          noGlyph.remove();
          return { glyph, shift: withGlyph - without };
        });
        assert.equal(glyph, '"▶"');
        // A glyph on a row of its own pushes the label down by its line.
        assert.ok(Math.abs(shift) < 2, `${size.width}: the glyph moves the label by ${shift} px`);
      } finally {
        await page.close();
      }
    }
  });
});

describe("at 400 px", () => {
  test("the workspace tabs and the section picker are on the first screen of the overview", async () => {
    const { page } = await scannedPage({ width: 400, height: 800 });
    try {
      const bottoms = await page.evaluate(() => {
        window.scrollTo(0, 0);
        return [".workspace-tabs", "#workspaceSectionSelect"].map((selector) => document.querySelector(selector).getBoundingClientRect().bottom);
      });
      for (const bottom of bottoms) assert.ok(bottom <= 800, `navigation ends at ${Math.round(bottom)} px`);
    } finally {
      await page.close();
    }
  });
});
