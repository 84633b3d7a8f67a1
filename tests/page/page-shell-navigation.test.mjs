// Workspace tables against the page document, and the pure rules of the
// section and tab restore, the step buttons and the tab bar keys.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import {
  WORKSPACE_FEATURES,
  WORKSPACE_LAYOUT_VERSION,
  WORKSPACE_SECTIONS,
  WORKSPACE_TABS,
  defaultWorkspaceSectionState,
  normalizedWorkspaceSection,
  restoredWorkspaceSections,
  restoredWorkspaceTab,
  workspaceStepControls,
  workspaceStepIndex,
  workspaceTabKeyTarget,
} from "../../src/app/shell/workspace-tables.js";

const html = readFileSync(new URL("../../src/index.html", import.meta.url), "utf8");
// Every content panel: its classes and the tabs its data-workspace names.
const panels = [...html.matchAll(/<article\b[^>]*>/g)]
  .map(([tag]) => ({ classes: /\bclass="([^"]*)"/.exec(tag), tabs: /\bdata-workspace="([^"]*)"/.exec(tag) }))
  .filter(({ classes, tabs }) => classes && tabs && classes[1].split(/\s+/).includes("panel"))
  .map(({ classes, tabs }) => ({ classes: classes[1].split(/\s+/), tabs: tabs[1].split(/\s+/) }));

describe("tables against the page document", () => {
  test("every selector of a tab matches exactly one panel, and that panel names the tab", () => {
    for (const tab of WORKSPACE_TABS) {
      for (const { selector } of WORKSPACE_SECTIONS[tab]) {
        const matching = panels.filter((panel) => panel.classes.includes(selector.slice(1)));
        assert.equal(matching.length, 1, `${tab} ${selector}`);
        assert.ok(matching[0].tabs.includes(tab), `${selector} names ${tab}`);
      }
    }
  });

  test("every panel that names a tab is listed for that tab", () => {
    for (const panel of panels) {
      for (const tab of panel.tabs) {
        const listed = WORKSPACE_SECTIONS[tab].some(({ selector }) => panel.classes.includes(selector.slice(1)));
        assert.ok(listed, `${panel.classes.join(".")} in ${tab}`);
      }
    }
  });

  test("every tab has its button and every feature names a listed panel of its tab", () => {
    for (const tab of WORKSPACE_TABS) assert.match(html, new RegExp(`data-workspace-tab-target="${tab}"`));
    for (const [key, feature] of Object.entries(WORKSPACE_FEATURES)) {
      assert.ok(WORKSPACE_SECTIONS[feature.tab].some(({ selector }) => selector === feature.panel), key);
    }
  });
});

describe("restoring the sections", () => {
  const current = WORKSPACE_LAYOUT_VERSION;
  const defaults = defaultWorkspaceSectionState();
  const cases = [
    ["first start (nothing stored)", null, null, { action: "reset", sections: defaults }],
    ["an earlier layout resets every tab", '{"tests":".operation-panel"}', "focused-workspaces-2025-01-01", { action: "reset", sections: defaults }],
    [
      "current version: known sections kept, unknown ones dropped",
      '{"tests":".operation-panel","machine":".nowhere-panel","overview":"__all__"}',
      current,
      { action: "apply", sections: { ...defaults, tests: ".operation-panel" } },
    ],
    ["a selector of another tab is not taken", '{"models":".chat-panel"}', current, { action: "apply", sections: defaults }],
    ["values are read as strings", '{"account":["__all__"]}', current, { action: "apply", sections: { ...defaults, account: "__all__" } }],
    ["a JSON array changes nothing", "[]", current, { action: "none" }],
    ["text that is not JSON changes nothing", "{tests:", current, { action: "none" }],
    ["null changes nothing", "null", "old", { action: "none" }],
    ["a number changes nothing", "4", current, { action: "none" }],
  ];
  for (const [name, text, version, expected] of cases) {
    test(name, () => assert.deepEqual(restoredWorkspaceSections(text, version), expected));
  }

  test("defaults: every section on overview, the first section elsewhere", () => {
    assert.equal(defaults.overview, "__all__");
    assert.equal(defaults.tests, ".prepare-panel");
    assert.equal(defaults.account, ".account-panel");
  });

  test("normalising keeps only the tab's own selectors", () => {
    assert.equal(normalizedWorkspaceSection("tests", ".benchmark-panel"), ".benchmark-panel");
    assert.equal(normalizedWorkspaceSection("tests", ".chat-panel"), ".prepare-panel");
    assert.equal(normalizedWorkspaceSection("tests", "__all__"), "__all__");
    assert.equal(normalizedWorkspaceSection("nowhere", ".x"), "__all__");
  });
});

describe("restoring the tab", () => {
  const cases = [
    ["tests", null, "tests"],
    ["tests", "essential", "tests"],
    ["nowhere", "advanced", "models"],
    [null, "advanced", "models"],
    [null, null, "overview"],
    ["__proto__", "essential", "overview"],
  ];
  for (const [tab, mode, expected] of cases) {
    test(`${tab} / ${mode} -> ${expected}`, () => assert.equal(restoredWorkspaceTab(tab, mode), expected));
  }
});

describe("step buttons", () => {
  test("overview shows every section: both disabled with their end titles", () => {
    assert.deepEqual(workspaceStepControls("overview", "__all__"), {
      index: -1,
      prev: { disabled: true, title: "Première section" },
      next: { disabled: true, title: "Dernière section" },
    });
    assert.equal(workspaceStepIndex("overview", "__all__", 1), -1);
  });

  test("first section of tests: previous disabled, next names the second section", () => {
    const controls = workspaceStepControls("tests", ".prepare-panel");
    assert.deepEqual(controls.prev, { disabled: true, title: "Première section" });
    assert.deepEqual(controls.next, { disabled: false, title: "Afficher Premier test" });
    assert.equal(workspaceStepIndex("tests", ".prepare-panel", -1), -1);
    assert.equal(workspaceStepIndex("tests", ".prepare-panel", 1), 1);
  });

  test("last section: next disabled and stepping forward does nothing", () => {
    const controls = workspaceStepControls("account", ".history-panel");
    assert.deepEqual(controls.prev, { disabled: false, title: "Afficher Signaler un problème" });
    assert.deepEqual(controls.next, { disabled: true, title: "Dernière section" });
    assert.equal(workspaceStepIndex("account", ".history-panel", 1), -1);
  });
});

describe("tab bar keys", () => {
  const cases = [
    ["ArrowLeft", 0, 6],
    ["ArrowRight", 6, 0],
    ["ArrowRight", 2, 3],
    ["ArrowLeft", 3, 2],
    ["Home", 4, 0],
    ["End", 1, 6],
    ["ArrowDown", 1, null],
    ["Tab", 1, null],
    ["Enter", 1, null],
  ];
  for (const [key, index, expected] of cases) {
    test(`${key} from ${index} -> ${expected}`, () => assert.equal(workspaceTabKeyTarget(key, index, 7), expected));
  }
});
