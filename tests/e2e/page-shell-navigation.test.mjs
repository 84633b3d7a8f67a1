// Workspace navigation on the built page in Chromium (demo mode): the first
// start, tabs by click and by key with wrap-around, the section picker and
// step buttons, restore across reloads, deep links and the scan notice.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

const TABS = ["overview", "machine", "models", "tests", "assistant", "workflows", "account"];
const SECTIONS_KEY = "kelvanor-local-tarvelo-workspace-sections";
const VERSION_KEY = "kelvanor-local-tarvelo-workspace-layout-version";
const TAB_KEY = "kelvanor-local-tarvelo-workspace-tab";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

// A fresh page with an empty storage (each browser context keeps its own,
// so storage is cleared before the page scripts run on the first load).
async function openPage(storage = null) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.goto(`${server.url}assets/local-ai-scanner-thumb.png`);
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(entries ?? {})) localStorage.setItem(key, value);
  }, storage);
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

const navigation = (page) =>
  page.evaluate(() => {
    const shell = document.getElementById("appShell");
    const shown = [...document.querySelectorAll("#workspaceContent article.panel[data-workspace]")]
      .filter((panel) => panel.getAttribute("aria-hidden") === "false" && !panel.inert)
      .map((panel) => [...panel.classList].find((name) => name.endsWith("-panel") && name !== "advanced-panel"));
    const selected = [...document.querySelectorAll("[data-workspace-tab-target]")].filter(
      (button) => button.getAttribute("aria-selected") === "true",
    );
    return {
      tab: shell.dataset.workspaceTab,
      section: shell.dataset.workspaceSection,
      mode: [...shell.classList].filter((name) => name.startsWith("mode-")),
      shown,
      selected: selected.map((button) => [button.id, button.tabIndex]),
      labelledBy: document.getElementById("workspaceContent").getAttribute("aria-labelledby"),
      title: document.getElementById("workspaceTitle").textContent,
      options: [...document.getElementById("workspaceSectionSelect").options].map((option) => option.value),
      picker: document.getElementById("workspaceSectionSelect").value,
      prev: [document.getElementById("workspaceSectionPrevBtn").disabled, document.getElementById("workspaceSectionPrevBtn").title],
      next: [document.getElementById("workspaceSectionNextBtn").disabled, document.getElementById("workspaceSectionNextBtn").title],
      notice: document.getElementById("workspacePrerequisite").hidden ? null : document.getElementById("workspacePrerequisiteText").textContent,
      focused: document.activeElement?.id ?? "",
    };
  });

describe("first start", () => {
  test("overview with every section; defaults and the layout version stored at once", async () => {
    const { page, errors } = await openPage();
    const state = await navigation(page);
    assert.equal(state.tab, "overview");
    assert.equal(state.section, "all");
    assert.deepEqual(state.mode, ["mode-essential"]);
    assert.deepEqual(state.shown.sort(), ["readiness-panel", "verdict-panel"]);
    assert.deepEqual(state.options, [".readiness-panel", ".verdict-panel", "__all__"]);
    assert.deepEqual(state.prev, [true, "Première section"]);
    assert.deepEqual(state.next, [true, "Dernière section"]);
    assert.equal(state.notice, null);
    const stored = await page.evaluate((keys) => keys.map((key) => localStorage.getItem(key)), [SECTIONS_KEY, VERSION_KEY, TAB_KEY]);
    assert.equal(JSON.parse(stored[0]).tests, ".prepare-panel");
    assert.equal(stored[1], "focused-workspaces-2026-07-28");
    assert.equal(stored[2], null);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("tabs", () => {
  test("a click shows the tab, its first section and the scan notice, and stores the choice", async () => {
    const { page } = await openPage();
    await page.click("#workspaceTestsBtn");
    const state = await navigation(page);
    assert.equal(state.tab, "tests");
    assert.deepEqual(state.mode, ["mode-advanced"]);
    assert.deepEqual(state.shown, ["prepare-panel"]);
    assert.deepEqual(state.selected, [["workspaceTestsBtn", 0]]);
    assert.equal(state.labelledBy, "workspaceTestsBtn");
    assert.equal(state.title, "Tests");
    assert.deepEqual(state.prev, [true, "Première section"]);
    assert.deepEqual(state.next, [false, "Afficher Premier test"]);
    assert.equal(state.notice, "Détectez Ollama et les modèles installés avant de lancer une mesure locale.");
    assert.deepEqual(
      await page.evaluate(() => [localStorage.getItem("kelvanor-local-tarvelo-workspace-tab"), localStorage.getItem("kelvanor-local-tarvelo-ui-mode")]),
      ["tests", "advanced"],
    );
    await page.close();
  });

  test("arrow keys wrap around, Home and End go to the ends, other keys are left alone", async () => {
    const { page } = await openPage();
    await page.focus("#workspaceOverviewBtn");
    const steps = [
      ["ArrowLeft", "account"],
      ["ArrowRight", "overview"],
      ["End", "account"],
      ["Home", "overview"],
      ["ArrowRight", "machine"],
    ];
    for (const [key, tab] of steps) {
      await page.keyboard.press(key);
      const state = await navigation(page);
      assert.equal(state.tab, tab, key);
      assert.equal(state.focused, `workspace${tab[0].toUpperCase()}${tab.slice(1)}Btn`, key);
    }
    const prevented = await page.evaluate(() => {
      const button = document.getElementById("workspaceMachineBtn");
      return ["Tab", "Enter", "ArrowDown"].map((key) => {
        const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
        button.dispatchEvent(event);
        return event.defaultPrevented;
      });
    });
    assert.deepEqual(prevented, [false, false, false]);
    assert.equal((await navigation(page)).tab, "machine");
    await page.close();
  });
});

describe("sections", () => {
  test("the picker and the step buttons move between single sections", async () => {
    const { page } = await openPage();
    await page.click("#workspaceTestsBtn");
    await page.selectOption("#workspaceSectionSelect", ".operation-panel");
    let state = await navigation(page);
    assert.deepEqual(state.shown, ["operation-panel"]);
    assert.equal(state.section, ".operation-panel");
    assert.deepEqual(state.prev, [false, "Afficher Tester un besoin privé"]);
    await page.click("#workspaceSectionNextBtn");
    state = await navigation(page);
    assert.deepEqual(state.shown, ["benchmark-panel"]);
    const hiddenOutside = await page.evaluate(
      () => document.querySelector(".prepare-panel").classList.contains("workspace-section-hidden") && document.querySelector(".prepare-panel").inert,
    );
    assert.equal(hiddenOutside, true);
    await page.selectOption("#workspaceSectionSelect", "__all__");
    state = await navigation(page);
    assert.equal(state.shown.length, 10);
    assert.deepEqual([state.prev[0], state.next[0]], [true, true]);
    await page.close();
  });

  test("a reload restores the tab and each tab's section without writing storage", async () => {
    const { page } = await openPage();
    await page.click("#workspaceTestsBtn");
    await page.selectOption("#workspaceSectionSelect", ".operation-panel");
    await page.click("#workspaceAccountBtn");
    await page.selectOption("#workspaceSectionSelect", ".history-panel");
    const before = await page.evaluate(() => JSON.stringify(localStorage));
    await page.reload({ waitUntil: "load" });
    assert.deepEqual((await navigation(page)).shown, ["history-panel"]);
    assert.equal(await page.evaluate(() => JSON.stringify(localStorage)), before);
    await page.click("#workspaceTestsBtn");
    assert.deepEqual((await navigation(page)).shown, ["operation-panel"]);
    await page.close();
  });

  const restores = [
    [
      "an earlier layout version: every tab back to its default, the stored tab still opens",
      { [TAB_KEY]: "tests", [SECTIONS_KEY]: '{"tests":".operation-panel"}', [VERSION_KEY]: "focused-workspaces-2025-01-01" },
      { tab: "tests", shown: ["prepare-panel"], version: "focused-workspaces-2026-07-28" },
    ],
    [
      "current version with a known and an unknown section",
      { [TAB_KEY]: "machine", [SECTIONS_KEY]: '{"tests":".operation-panel","machine":".nowhere-panel"}', [VERSION_KEY]: "focused-workspaces-2026-07-28" },
      { tab: "machine", shown: ["machine-panel"], version: "focused-workspaces-2026-07-28" },
    ],
    [
      "an unknown tab beside the advanced mode opens the models tab",
      { [TAB_KEY]: "salon", "kelvanor-local-tarvelo-ui-mode": "advanced" },
      { tab: "models", shown: ["models-panel"], version: "focused-workspaces-2026-07-28" },
    ],
    [
      "a stored array changes nothing and writes nothing",
      { [TAB_KEY]: "tests", [SECTIONS_KEY]: "[]", [VERSION_KEY]: "ancienne" },
      { tab: "tests", shown: ["prepare-panel"], version: "ancienne" },
    ],
  ];
  for (const [name, storage, expected] of restores) {
    test(name, async () => {
      const { page } = await openPage(storage);
      const state = await navigation(page);
      assert.equal(state.tab, expected.tab);
      assert.deepEqual(state.shown, expected.shown);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), VERSION_KEY), expected.version);
      await page.close();
    });
  }
});

describe("deep links", () => {
  test("a known feature opens its tab and section with a pulse and a status; an unknown key changes nothing", async () => {
    const { page } = await openPage();
    const before = await page.evaluate(() => document.getElementById("statusText").textContent);
    const result = await page.evaluate(() => {
      const unknown = document.createElement("button");
      unknown.setAttribute("data-open-feature", "salle-secrete");
      document.body.append(unknown);
      unknown.click();
      const known = document.createElement("button");
      known.setAttribute("data-open-feature", "arena");
      document.body.append(known);
      known.click();
      return document.querySelector(".arena-panel").classList.contains("feature-focus-pulse");
    });
    assert.equal(result, true);
    const state = await navigation(page);
    assert.equal(state.tab, "tests");
    assert.deepEqual(state.shown, ["arena-panel"]);
    const status = await page.evaluate(() => [document.getElementById("statusText").textContent, document.getElementById("statusText").className]);
    assert.deepEqual(status, ["Arena locale ouverte", "ok"]);
    assert.notEqual(before, status[0]);
    await page.close();
  });
});
