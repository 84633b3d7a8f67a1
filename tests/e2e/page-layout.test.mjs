// What the stylesheet shows, per view state and width, in Chromium. Page code
// only sets classes and attributes on #appShell and the panels; these tests
// set them the same way and read the rendered result.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium } from "./support/chromium.mjs";
import { startStaticServer } from "./support/static-server.mjs";

let server;
let browser;
let page;

before(async () => {
  server = await startStaticServer();
  browser = await launchChromium();
  page = await browser.newPage();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function open(width, view = {}) {
  await page.setViewportSize({ width, height: 900 });
  await page.goto(server.url);
  await page.evaluate(({ tab, section, removeTab }) => {
    const shell = document.getElementById("appShell");
    if (tab) {
      shell.classList.replace("mode-essential", tab === "overview" ? "mode-essential" : "mode-advanced");
      shell.dataset.workspaceTab = tab;
    }
    if (section) shell.dataset.workspaceSection = section;
    if (removeTab) delete shell.dataset.workspaceTab;
  }, view);
}

const visible = (selector) => page.locator(selector).first().isVisible();
const box = (selector) => page.locator(selector).first().boundingBox();
const style = (selector, property) =>
  page.$eval(selector, (element, name) => getComputedStyle(element).getPropertyValue(name).trim(), property);

describe("views", () => {
  test("overview: journey and its two panels, no strips of other tabs", async () => {
    await open(1280);
    const shown = await page.$$eval("#workspaceContent > .panel", (panels) =>
      panels.filter((panel) => getComputedStyle(panel).display !== "none").map((panel) => panel.classList[1]),
    );
    assert.deepEqual(shown, ["verdict-panel", "readiness-panel"]);
    assert.equal(await visible(".essential-journey"), true);
    assert.equal(await visible(".status-strip"), false);
    assert.equal(await visible(".release-strip"), false);
    assert.equal(await visible(".topbar .actions"), false);
  });

  test("a non-overview panel cannot be forced into the overview", async () => {
    await open(1280);
    await page.evaluate(() => document.querySelector(".machine-panel").classList.add("ready", "visible"));
    assert.equal(await visible(".machine-panel"), false);
  });

  test("a tab shows its panels only, with the primary button in the header", async () => {
    await open(1280, { tab: "models" });
    const shown = await page.$$eval("#workspaceContent > .panel", (panels) =>
      panels.filter((panel) => getComputedStyle(panel).display !== "none").map((panel) => panel.dataset.workspace),
    );
    assert.equal(shown.length, 6);
    assert.ok(shown.every((tabs) => tabs.split(" ").includes("models")));
    assert.equal(await visible(".essential-journey"), false);
    assert.equal(await visible("#prepareBtn"), true);
    assert.equal(await visible("#scanBtn"), false);
  });

  test("status and release strips appear only on the account tab", async () => {
    await open(1280, { tab: "account" });
    assert.equal(await visible(".status-strip"), true);
    assert.equal(await visible(".release-strip"), true);
    await open(1280, { tab: "tests" });
    assert.equal(await visible(".status-strip"), false);
  });

  test("a hidden section disappears; a focused section spans the row", async () => {
    await open(1280, { tab: "models", section: ".models-panel" });
    await page.evaluate(() => {
      for (const panel of document.querySelectorAll('#workspaceContent > [data-workspace~="models"]:not(.models-panel)')) {
        panel.classList.add("workspace-section-hidden");
      }
    });
    assert.equal(await visible(".next-panel"), false);
    const grid = await box("#workspaceContent");
    const panel = await box(".models-panel");
    assert.ok(Math.abs(panel.width - grid.width) < 2, `${panel.width} vs ${grid.width}`);
  });

  test("the accent follows the tab and falls back to cyan", async () => {
    await open(1280, { tab: "machine" });
    assert.equal(await style("#appShell", "--workspace-accent"), "#f1c96b");
    assert.equal(await style(".verdict-panel .panel-title > span", "color"), "rgb(241, 201, 107)");
    await open(1280, { removeTab: true });
    assert.equal(await style(".verdict-panel .panel-title > span", "color"), "rgb(120, 220, 232)");
  });

  test("tone classes colour text; unknown classes leave it alone", async () => {
    await open(1280);
    await page.evaluate(() => {
      document.getElementById("statusText").className = "bad";
      document.getElementById("sourceText").className = "nope";
    });
    assert.equal(await style("#statusText", "color"), "rgb(255, 145, 136)");
    assert.equal(await style("#sourceText", "color"), "rgb(238, 247, 248)");
  });

  test("hidden stays hidden where a component sets its own display", async () => {
    await open(1280);
    await page.evaluate(() => {
      document.getElementById("essentialDecision").hidden = false;
    });
    assert.equal(await visible("#essentialDecision"), true);
    await page.evaluate(() => {
      document.getElementById("essentialDecision").hidden = true;
    });
    assert.equal(await visible("#essentialDecision"), false);
  });
});

describe("boxes of the dark theme", () => {
  // Every group of choices wears the frame of the theme's other boxes (the
  // sandbox's plan box stands for them): no browser groove, no light border.
  test("each fieldset is framed as the theme's boxes", async () => {
    await open(1280);
    const frames = await page.evaluate(() => {
      const frame = (element) => {
        const css = getComputedStyle(element);
        return { width: css.borderTopWidth, style: css.borderTopStyle, color: css.borderTopColor, radius: css.borderTopLeftRadius, background: css.backgroundColor };
      };
      const boxes = Array.from(document.querySelectorAll("fieldset"), (element) => ({ legend: element.querySelector("legend")?.textContent ?? "", ...frame(element) }));
      return { theme: frame(document.getElementById("tolvenarStackPlanBox")), boxes };
    });
    const legends = frames.boxes.map((box) => box.legend);
    for (const wanted of ["Stacks candidates", "Autorisation pour ce run uniquement"]) assert.ok(legends.includes(wanted), legends.join(", "));
    for (const { legend, ...seen } of frames.boxes) assert.deepEqual(seen, frames.theme, legend);
  });
});

describe("breakpoint at 760 px", () => {
  const rows = (tops) => new Set(tops.map((top) => Math.round(top))).size;
  const tabTops = () => page.$$eval("[data-workspace-tab-target]", (tabs) => tabs.map((tab) => tab.getBoundingClientRect().top));
  const rowTops = () => page.$$eval(".catalog-panel .row-actions > button", (buttons) => buttons.map((b) => b.getBoundingClientRect().top));

  test("761 px: 36 px buttons, one row of seven tabs, action rows side by side", async () => {
    await open(761, { tab: "models" });
    assert.equal((await box("#refreshCatalogBtn")).height, 36);
    assert.equal(rows(await tabTops()), 1);
    assert.equal(rows(await rowTops()), 1);
  });

  test("760 px: 44 px buttons, two rows of four tabs, action rows stacked", async () => {
    await open(760, { tab: "models" });
    assert.equal((await box("#refreshCatalogBtn")).height, 44);
    const tops = await tabTops();
    assert.equal(rows(tops), 2);
    assert.equal(tops.filter((top) => Math.round(top) === Math.round(tops[0])).length, 4);
    assert.equal(rows(await rowTops()), 2);
  });
});

describe("print", () => {
  test("only the report root prints, on A4 with 10 mm margins", async () => {
    await open(1280);
    await page.evaluate(() => {
      document.getElementById("printReportRoot").textContent = "Rapport";
    });
    assert.equal(await visible("#printReportRoot"), false);
    await page.emulateMedia({ media: "print" });
    try {
      assert.equal(await visible("#appShell"), false);
      assert.equal(await visible("#printReportRoot"), true);
      assert.equal(await style("body", "background-color"), "rgb(255, 255, 255)");
    } finally {
      await page.emulateMedia({ media: "screen" });
    }
    const pageRule = await page.evaluate(() => {
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSMediaRule && rule.media.mediaText === "print") {
            const at = [...rule.cssRules].find((inner) => inner instanceof CSSPageRule);
            if (at) return [at.style.getPropertyValue("size").toUpperCase(), at.style.getPropertyValue("margin")];
          }
        }
      }
      return null;
    });
    assert.deepEqual(pageRule, ["A4", "10mm"]);
  });
});
