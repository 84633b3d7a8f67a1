// The built page as a user sees it at a desktop width and a phone width, with
// the demo scan drawn, every tab shown with all its sections and every
// folded block open: each form label sits with its own control, no text runs
// out of its box, and at 400 px the navigation is on the first screen.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { TABS, scannedPage as scannedPageOf, showTab, touchingTexts } from "./support/page-layout.mjs";

let started;
useBrowserAndServer((value) => (started = value));
const scannedPage = (size) => scannedPageOf(started, size);

const WIDTHS = [
  { width: 1400, height: 1000 },
  { width: 400, height: 800 },
];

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
      // In a form grid each pair has a cell of its own, or the label takes a
      // whole row above its control; elsewhere the pair at least shares its
      // parent.
      sameCell:
        label.parentElement === control.parentElement &&
        (getComputedStyle(label.parentElement).display !== "grid" ||
          label.parentElement.querySelectorAll("label").length === 1 ||
          getComputedStyle(label).gridColumnEnd === "-1"),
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

async function settle(page, predicate, argument) {
  await page.waitForFunction(predicate, argument, { timeout: 20_000 }).catch((error) => {
    throw new Error(`${predicate}: ${error.message}`);
  });
}

// The demo's measured path: a benchmark of the test model, a reference for
// the flight recorder and a second run compared with it, the arena, the
// usage comparison, the vault export and the canned ledger.
async function measuredPage(size) {
  const { page, errors } = await scannedPage(size);
  page.on("dialog", (dialog) => dialog.accept());
  const benchmark = async () => {
    await page.evaluate(() => {
      document.getElementById("statusText").textContent = "";
      document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
      document.getElementById("benchmarkBtn").click();
    });
    await settle(page, (wanted) => document.getElementById("statusText").textContent === wanted, "Test réussi");
  };
  await benchmark();
  await page.evaluate(() => document.getElementById("saveFlightReferenceBtn").click());
  await benchmark();
  await page.evaluate(() => document.getElementById("compareFlightReferenceBtn").click());
  await page.evaluate(() => document.getElementById("runArenaBtn").click());
  await settle(page, () => Boolean(document.querySelector(".arena-last-run")) && !document.getElementById("runArenaBtn").disabled);
  await page.evaluate(() => document.querySelector("[data-run-recommendation]").click());
  await settle(page, () => Boolean(document.querySelector(".recommendation-decision")));
  await page.evaluate(() => document.getElementById("memoryBtn").click());
  await settle(page, () => !document.getElementById("vaultBtn").disabled);
  await page.evaluate(() => document.getElementById("vaultBtn").click());
  await settle(page, () => !document.getElementById("vaultResult").classList.contains("empty"));
  await page.evaluate(() => window.__KELVANOR_TEST__.applyEvidenceLedgerState());
  return { page, errors };
}

const PANELS_WITH_ITEMS = [
  ".arena-panel",
  ".prepare-panel",
  ".first-test-panel",
  ".flight-recorder-panel",
  ".verdict-panel",
  ".readiness-panel",
  ".evidence-ledger-panel",
  ".proof-export-details",
  "#vaultResult",
  ".private-machine-comparison-panel",
  ".essential-journey",
];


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

    test("no two items of a panel touch, before the scan and after a measured run", async () => {
      const fresh = await started.browser.newPage();
      try {
        await fresh.setViewportSize(size);
        await fresh.goto(started.server.url, { waitUntil: "load" });
        await fresh.evaluate(() => localStorage.clear());
        await fresh.reload({ waitUntil: "load" });
        for (const selector of [".readiness-panel", ".essential-journey"]) {
          assert.deepEqual(await fresh.evaluate(touchingTexts, selector), [], "first screen");
        }
      } finally {
        await fresh.close();
      }
      const { page, errors } = await measuredPage(size);
      try {
        const faults = new Set();
        for (const tab of TABS) {
          await showTab(page, tab);
          for (const selector of PANELS_WITH_ITEMS) for (const fault of await page.evaluate(touchingTexts, selector)) faults.add(fault);
        }
        assert.deepEqual([...faults], []);
        // The panels were drawn with their measured content.
        const drawn = await page.evaluate(() =>
          ["#arenaBox .arena-winners", ".recommendation-decision", "#flightRecorderBox .flight-metrics", "#vaultResult strong"].filter(
            (selector) => !document.querySelector(selector),
          ),
        );
        assert.deepEqual(drawn, []);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });

    test("a chosen section's title shows below the sticky bars; cut tiles and a long checkpoint keep their whole text in a title", async () => {
      const { page, errors } = await scannedPage(size);
      try {
        await showTab(page, "models");
        // The last section lies deepest: the page scrolls far enough for the bars to stick.
        const value = await page.evaluate(() => [...document.getElementById("workspaceSectionSelect").options].at(-1).value);
        await page.selectOption("#workspaceSectionSelect", value);
        // The smooth scroll has ended once two frames apart read the same offset.
        await page.waitForFunction(() => new Promise((done) => {
          const before = window.scrollY;
          requestAnimationFrame(() => requestAnimationFrame(() => done(window.scrollY === before && before > 0)));
        }));
        const placed = await page.evaluate(() => {
          const panel = [...document.querySelectorAll("#workspaceContent article.panel")].find((element) => element.getClientRects().length > 0 && !element.classList.contains("workspace-section-hidden"));
          const title = panel.querySelector(".panel-title").getBoundingClientRect().top;
          const bars = [".status-line", ".workspace-nav"].map((selector) => document.querySelector(selector)).filter((bar) => getComputedStyle(bar).position === "sticky");
          return { title, covered: Math.max(0, ...bars.map((bar) => bar.getBoundingClientRect().bottom)) };
        });
        assert.ok(placed.title >= placed.covered - 1, JSON.stringify(placed));

        const tiles = await page.evaluate(() =>
          [...document.querySelectorAll(".machine-summary-cell strong, .status-cell > strong")]
            .filter((tile) => getComputedStyle(tile).textOverflow === "ellipsis")
            .map((tile) => [tile.id, tile.textContent, tile.title]),
        );
        assert.ok(tiles.length >= 6, JSON.stringify(tiles));
        for (const [id, text, title] of tiles) assert.equal(title, text, id);

        await page.evaluate(() => window.__KELVANOR_TEST__.applyImageBenchmarkState({ status: "plan" }));
        const select = await page.evaluate(() => {
          const element = document.getElementById("imageCheckpointSelect");
          return {
            title: element.title === element.selectedOptions[0]?.textContent && element.title.endsWith(".safetensors"),
            cut: getComputedStyle(element).textOverflow,
            fits: element.getBoundingClientRect().right <= element.parentElement.getBoundingClientRect().right + 1,
          };
        });
        assert.deepEqual(select, { title: true, cut: "ellipsis", fits: true });
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });

    test("the first screen shows its primary action before the scan", async () => {
      const page = await started.browser.newPage();
      try {
        await page.setViewportSize(size);
        await page.goto(started.server.url, { waitUntil: "load" });
        await page.evaluate(() => localStorage.clear());
        await page.reload({ waitUntil: "load" });
        const place = await page.evaluate(() => {
          window.scrollTo(0, 0);
          const button = document.getElementById("essentialAnalyzeBtn");
          const rect = button.getBoundingClientRect();
          return { text: button.textContent.trim(), top: rect.top, bottom: rect.bottom, height: rect.height };
        });
        assert.equal(place.text, "Analyser ce PC");
        assert.ok(place.height > 0 && place.top >= 0, `hidden: ${JSON.stringify(place)}`);
        assert.ok(place.bottom <= size.height, `"Analyser ce PC" ends at ${Math.round(place.bottom)} px`);
      } finally {
        await page.close();
      }
    });

    test("one type scale, fields sized for their content and folded blocks that show they open", async () => {
      const { page, errors } = await scannedPage(size);
      try {
        await showTab(page, "machine");
        const measures = await page.evaluate(() => {
          const px = (element) => parseFloat(getComputedStyle(element).fontSize);
          const port = document.getElementById("imageRuntimePort");
          const picker = document.getElementById("workspaceSectionSelect");
          return {
            verdict: px(document.getElementById("verdictBox").querySelector("p") || document.getElementById("verdictBox")),
            readiness: px(document.getElementById("readinessBox")),
            picker: px(picker),
            button: px(document.querySelector(".workspace-tabs [role=tab]")),
            port: port.getBoundingClientRect().width,
            upgradeGap: document.getElementById("upgradeList").getBoundingClientRect().top - document.getElementById("verdictBox").getBoundingClientRect().bottom,
          };
        });
        assert.ok(measures.verdict <= 13 && measures.readiness <= 13, JSON.stringify(measures));
        assert.ok(Math.abs(measures.picker - measures.button) <= 1, JSON.stringify(measures));
        assert.ok(measures.port <= 200, `the port field is ${Math.round(measures.port)} px wide`);
        assert.ok(measures.upgradeGap >= 4, `the upgrade cards touch the verdict box (${measures.upgradeGap} px)`);
        const unmarked = new Set();
        for (const tab of TABS) {
          await showTab(page, tab);
          const names = await page.evaluate(() =>
            [...document.querySelectorAll("details > summary")]
              .filter((summary) => summary.getClientRects().length > 0)
              .filter((summary) => getComputedStyle(summary).display !== "list-item" && ["none", "normal"].includes(getComputedStyle(summary, "::before").content))
              .map((summary) => summary.textContent.trim().slice(0, 40)),
          );
          for (const name of names) unmarked.add(name);
        }
        assert.deepEqual([...unmarked], []);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });

    test("the chat's Envoyer stands beside its message box", async () => {
      const { page, errors } = await scannedPage(size);
      try {
        await showTab(page, "assistant");
        const { send, message } = await page.evaluate(() => {
          const rect = (id) => {
            const r = document.getElementById(id).getBoundingClientRect();
            return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
          };
          return { send: rect("chatSendBtn"), message: rect("chatPromptInput") };
        });
        const sameRow = send.top < message.bottom && message.top < send.bottom;
        const gap = send.left - message.right;
        assert.ok(sameRow && gap >= 0 && gap <= 24, `Envoyer at ${JSON.stringify(send)}, message at ${JSON.stringify(message)}`);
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

// A measured figure in the English form ("37.5 tok/s", "4.7 Go", "62.3 %").
const ENGLISH_FIGURE = String.raw`\d\.\d+\s?(?:tok\/s|Mo|Go|Ko|o|%|ms|s|°C|W)(?![\p{L}\d])`;

// Runs in the page: texts under `root` that write a figure in the English
// form, shown ones only unless `hidden` counts too (the print sheet is drawn
// off screen). Two texts quote a sealed document word for word (the proof
// card's headline and the measured decision's fact), so a verifier
// recomputing the document reads the same bytes; they are left as the
// document has them.
function englishFigures({ source, root = "body", hidden = false }) {
  const quoted = "#essentialDecisionFact, .proof-card-main strong";
  const figure = new RegExp(source, "u");
  const faults = [];
  const walker = document.createTreeWalker(document.querySelector(root), NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (!element || (!hidden && !element.getClientRects().length) || element.closest(quoted)) continue;
    if (figure.test(node.textContent)) faults.push(`${element.id || element.className}: ${node.textContent.trim().slice(0, 80)}`);
  }
  return faults;
}

// The copy and print buttons of the exports a user takes away, clicked as a
// user does; the page's clipboard and print dialog are replaced by recorders.
const EXPORT_BUTTONS = ["copyBenchmarkHistoryBtn", "copyArenaBtn", "copyReadinessBtn", "copyReadinessSummaryBtn", "pdfReadinessBtn"];

async function takenExports(page) {
  await page.evaluate(() => {
    window.__copied = [];
    window.__printed = 0;
    const recorder = { writeText: (text) => (window.__copied.push(text), Promise.resolve()) };
    Object.defineProperty(navigator, "clipboard", { configurable: true, get: () => recorder });
    window.print = () => (window.__printed += 1);
  });
  const clicked = [];
  for (const tab of TABS) {
    await showTab(page, tab);
    for (const id of EXPORT_BUTTONS) {
      if (clicked.includes(id) || !(await page.isVisible(`#${id}`))) continue;
      const before = await page.evaluate(() => window.__copied.length + window.__printed);
      await page.click(`#${id}`);
      await settle(page, (count) => window.__copied.length + window.__printed > count, before);
      clicked.push(id);
    }
  }
  assert.deepEqual([...clicked].sort(), [...EXPORT_BUTTONS].sort());
  return page.evaluate(() => window.__copied);
}

describe("figures", () => {
  test("after a measured run, every tab writes its figures with a decimal comma", async () => {
    const { page, errors } = await measuredPage(WIDTHS[0]);
    try {
      const faults = new Set();
      const seen = [];
      for (const tab of TABS) {
        await showTab(page, tab);
        for (const fault of await page.evaluate(englishFigures, { source: ENGLISH_FIGURE })) faults.add(`${tab}: ${fault}`);
        seen.push(await page.evaluate(() => document.body.innerText));
      }
      assert.deepEqual([...faults], []);
      // The demo's measured speed was drawn, in its French form.
      assert.ok(seen.join("\n").includes("37,5 tok/s"));
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("exports", () => {
  test("the copied history, arena and readiness reports and the printed report write their figures with a decimal comma", async () => {
    const { page, errors } = await measuredPage(WIDTHS[0]);
    try {
      const copied = await takenExports(page);
      assert.equal(copied.length, EXPORT_BUTTONS.length - 1);
      const figure = new RegExp(ENGLISH_FIGURE, "u");
      // The bottleneck explainer's facts are quoted as its sealed document
      // writes them.
      const faults = copied.flatMap((text) =>
        text.split("\n").filter((line) => figure.test(line) && !line.startsWith("- Fait mesuré: ")).map((line) => `${text.split("\n")[0]}: ${line}`),
      );
      faults.push(...(await page.evaluate(englishFigures, { source: ENGLISH_FIGURE, root: "#printReportRoot", hidden: true })));
      assert.deepEqual(faults, []);
      // Each export wrote the demo's measured speed, in its French form.
      const printed = await page.evaluate(() => document.getElementById("printReportRoot").textContent);
      assert.deepEqual(
        [...copied, printed].filter((text) => !text.includes("37,5 tok/s")).map((text) => text.slice(0, 60)),
        [],
      );
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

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
