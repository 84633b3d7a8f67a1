// The built page laid out as a user sees it: scanned in demo mode, one tab
// shown with all its sections and its folded blocks open, and the texts of
// a panel that run into each other.
import { collectPageErrors } from "./chromium.mjs";

export const TABS = ["overview", "machine", "models", "tests", "assistant", "workflows", "account"];

// `started` is the { browser, server } of page-session.mjs.
export async function scannedPage(started, { width, height }) {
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

export async function showTab(page, tab) {
  await page.evaluate((name) => {
    document.querySelector(`[data-workspace-tab-target="${name}"]`).click();
    const picker = document.getElementById("workspaceSectionSelect");
    picker.value = "__all__";
    picker.dispatchEvent(new Event("change"));
    for (const details of document.querySelectorAll("#workspaceContent details")) details.open = true;
  }, tab);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Runs in the page: pairs of neighbouring texts under `selector` drawn on one
// line with no room between them, where a letter or digit meets a letter or
// digit ("60 tok/sPlus rapide"). Punctuation that joins on purpose ("96" and
// "/100") is left alone.
export function touchingTexts(selector) {
  const word = /[\p{L}\p{N}]/u;
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  const charRect = (node, index) => {
    const range = document.createRange();
    range.setStart(node, index);
    range.setEnd(node, index + 1);
    const rects = range.getClientRects();
    return rects.length ? rects[rects.length - 1] : null;
  };
  const faults = [];
  for (const root of document.querySelectorAll(selector)) {
    if (!shown(root)) continue;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const texts = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      // A space between two items of a flex or grid box is not drawn, so it
      // keeps nothing apart.
      if (node.textContent.trim() && shown(node.parentElement)) texts.push(node);
    }
    for (let i = 0; i + 1 < texts.length; i += 1) {
      const [a, b] = [texts[i].textContent, texts[i + 1].textContent];
      if (!word.test(a.at(-1)) || !word.test(b[0])) continue;
      const [end, start] = [charRect(texts[i], a.length - 1), charRect(texts[i + 1], 0)];
      if (!end || !start) continue;
      const sameLine = Math.min(end.bottom, start.bottom) - Math.max(end.top, start.top) > 0.3 * Math.min(end.height, start.height);
      const gap = start.left - end.right;
      if (sameLine && gap > -2 && gap < 3) faults.push(`${selector}: "${a.trim().slice(-30)}" touches "${b.trim().slice(0, 30)}"`);
    }
  }
  return faults;
}


// Runs in the page: the lines `selector` picks, in document order, each
// drawn below the one before it. Two that share a line read as one text
// ("grok-4.2" then "3 runs" as "grok-4.23"); the faults name them.
export function linesSharingARow(selector) {
  const lines = Array.from(document.querySelectorAll(selector)).filter((line) => line.getClientRects().length > 0);
  const faults = [];
  for (let i = 1; i < lines.length; i += 1) {
    const [above, below] = [lines[i - 1].getBoundingClientRect(), lines[i].getBoundingClientRect()];
    if (below.top < above.bottom - 0.5) faults.push(`"${lines[i - 1].textContent.slice(-30)}" beside "${lines[i].textContent.slice(0, 30)}"`);
  }
  return { lines: lines.length, faults };
}
