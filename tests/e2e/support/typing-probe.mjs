// Typing as a user does in the fields typed most (the stack arena's name, a
// stage's version, its costs and observations, and the board's address),
// with a probe in the page: each key's time from its keydown to the first
// frame drawn after its input, and the DOM changes it made outside its own
// field and the line under it. The benchmark reads the times, the tests the
// changes.
import { collectPageErrors } from "./chromium.mjs";

// [name, field, panel it lies in]
export const TYPED_FIELDS = Object.freeze([
  ["arrangement name", "#tolvenarStackLabel", ".tolvenar-panel"],
  ["stage version", '#tolvenarStackStages [data-stack-stage="1"] [data-stack-stage-field="version"]', ".tolvenar-panel"],
  ["monthly cost", "#tolvenarStackMonthlyCost", ".tolvenar-panel"],
  ["API overage", "#tolvenarStackApiCost", ".tolvenar-panel"],
  ["corrections", "#tolvenarStackInterventions", ".tolvenar-panel"],
  ["board address", "#boardObserverUrl", ".board-observer-panel"],
]);

// Installed in the page: the keydown time of each key, the frame after its
// input, and the changes outside the field made in between.
function installTypingProbe(selector) {
  const field = document.querySelector(selector);
  const line = (node) => node instanceof Element && node.id === `${field.id}Problem`;
  const inside = (node) => node === field || field.contains(node) || line(node) || line(node.parentElement);
  // The field's own line under it comes and goes beside it.
  const own = (r) => inside(r.target) || (r.type === "childList" && [...r.addedNodes, ...r.removedNodes].every(line));
  const probe = { samples: [], outside: [], pending: null };
  const observer = new MutationObserver((records) => {
    if (probe.pending) probe.pending.outside += records.filter((r) => !own(r)).length;
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  field.addEventListener("keydown", () => (probe.pending = { start: performance.now(), outside: 0 }), true);
  field.addEventListener("input", () => {
    const pending = probe.pending;
    requestAnimationFrame(() =>
      setTimeout(() => {
        probe.samples.push(performance.now() - pending.start);
        probe.outside.push(pending.outside);
      }, 0),
    );
  });
  window.__typingProbe = probe;
}

// The built page with a board snapshot and a stack arena with its attempts
// drawn, as a user has them when typing there, the panel in view.
export async function openTypingPage(browser, url, panel) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.goto(url, { waitUntil: "load" });
  if (errors.length > 0) throw new Error(`the page failed while loading: ${errors[0]}`);
  await page.evaluate((section) => {
    window.__KELVANOR_TEST__.applyBoardObserverState();
    window.__KELVANOR_TEST__.applyTolvenarStackArenaState();
    window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", section);
    document.getElementById("tolvenarExecutionDetails").open = true;
    document.getElementById("tolvenarStackArenaDetails").open = true;
  }, panel);
  return { page, errors };
}

// Clicks into the field and presses `keys` digit keys one by one: each
// key's { samples: ms to paint, outside: DOM changes beyond the field }.
export async function typeIntoProbed(page, selector, keys) {
  await page.click(selector);
  await page.evaluate(installTypingProbe, selector);
  for (let key = 0; key < keys; key += 1) await page.keyboard.press(String(key % 10));
  await page.waitForFunction((count) => window.__typingProbe.samples.length >= count, keys);
  return page.evaluate(() => ({ samples: window.__typingProbe.samples, outside: window.__typingProbe.outside }));
}
