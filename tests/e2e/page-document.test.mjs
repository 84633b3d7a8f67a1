// The static page document in Chromium: every id the element registry looks
// up exists exactly once, nothing inline, the documented skeleton, and the
// overview as it shows before (or without) any script.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { collectPageErrors, launchChromium } from "./support/chromium.mjs";
import { startStaticServer } from "./support/static-server.mjs";

// The direct wiring table and the features' control tables are read under
// node; the release policy the page's bootstrap requires stands in as a stub.
globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = await import("../../src/modules/benchmark-proof-engine/core.js");
globalThis.window ??= new EventTarget();
const { DIRECT_BINDINGS } = await import("../../src/app/wiring-direct.js");
const { FEATURE_CONTROLS } = await import("../../src/app/mounts.js");

// Ids the page's code reads from the element registry, derived from the code
// itself: every `els.NAME`, every name of a literal list walked with
// `els[...]`, and every control of the direct wiring table and of the
// features' control tables. A misspelled
// name would read as null in the page; here it is missing from the document.
// The registry's class-based handles are not ids.
function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return entry.name.endsWith(".js") ? [path] : [];
  });
}

function registryIds() {
  const app = join(process.env.KELVANOR_SOURCE_DIR || ".", "src/app");
  const classHandles = new Set();
  const ids = new Set();
  for (const file of sourceFiles(app)) {
    const text = readFileSync(file, "utf8");
    if (file.endsWith(join("shell", "elements.js"))) {
      for (const [, name] of text.matchAll(/registry\.(\w+) =/g)) classHandles.add(name);
    }
    for (const [, name] of text.matchAll(/\bels\.([A-Za-z_$][\w$]*)/g)) ids.add(name);
    for (const [, list] of text.matchAll(/for \(const \w+ of \[([^\]]*)\]\)[^\n]*\bels\[/g)) {
      for (const [, name] of list.matchAll(/"(\w+)"/g)) ids.add(name);
    }
  }
  for (const [names] of [...DIRECT_BINDINGS, ...FEATURE_CONTROLS.flat()]) for (const name of names) ids.add(name);
  return [...ids].filter((name) => !classHandles.has(name)).sort();
}

const REGISTRY_CLASS_HOOKS = [
  ".quick-decision-strip",
  ".quick-moment-cell",
  ".workspace-nav",
  ".sticky-action-strip",
  ".readiness-panel",
  ".benchmark-panel",
  ".nivalune-panel",
  ".chat-panel",
];
const SCRIPTS = [
  "./runtime-driver-matrix.js",
  "./private-workload-packs.js",
  "./release-update-policy.js",
  "./benchmark-proof-engine.js",
  "./app.js",
  "./agent-adapter-policy.js",
];

let server;
let browser;
let page;

before(async () => {
  server = await startStaticServer();
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(server.url);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

describe("element ids", () => {
  test("every id the code reads resolves to exactly one element", async () => {
    const ids = registryIds();
    assert.ok(ids.length > 150, "the code's ids were found");
    const counts = await page.evaluate((names) => names.map((id) => [id, document.querySelectorAll(`[id="${id}"]`).length]), ids);
    assert.deepEqual(counts.filter(([, count]) => count !== 1), []);
  });
  test("no id is used twice anywhere", async () => {
    const duplicates = await page.evaluate(() => {
      const seen = new Map();
      for (const element of document.querySelectorAll("[id]")) seen.set(element.id, (seen.get(element.id) || 0) + 1);
      return [...seen].filter(([, count]) => count > 1);
    });
    assert.deepEqual(duplicates, []);
  });
  test("class hooks read by page code sit on exactly one element", async () => {
    const counts = await page.evaluate((hooks) => hooks.map((hook) => [hook, document.querySelectorAll(hook).length]), REGISTRY_CLASS_HOOKS);
    assert.deepEqual(counts.filter(([, count]) => count !== 1), []);
  });
  test("seven tab buttons in order, the first selected", async () => {
    // The document as served, before navigation moves the roving tab index.
    const tabs = await page.evaluate(async () => {
      const html = await (await fetch(location.href)).text();
      const parsed = new DOMParser().parseFromString(html, "text/html");
      return [...parsed.querySelectorAll("[data-workspace-tab-target]")].map((b) => [
        b.dataset.workspaceTabTarget,
        b.textContent,
        b.getAttribute("aria-selected"),
        b.getAttribute("tabindex"),
      ]);
    });
    assert.deepEqual(tabs, [
      ["overview", "Accueil", "true", null],
      ["machine", "Machine", "false", "-1"],
      ["models", "Modèles", "false", "-1"],
      ["tests", "Tests", "false", "-1"],
      ["assistant", "Assistant", "false", "-1"],
      ["workflows", "Mode avancé", "false", "-1"],
      ["account", "Compte", "false", "-1"],
    ]);
  });
});

describe("nothing inline", () => {
  const source = () => readFileSync(join(process.env.KELVANOR_WEB_DIR, "index.html"), "utf8");
  test("the served document has no inline script, style element, style attribute or handler", () => {
    const html = source();
    assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/i);
    assert.doesNotMatch(html, /<style[\s>]/i);
    assert.doesNotMatch(html, /\sstyle\s*=/i);
    assert.doesNotMatch(html, /\son[a-z]+\s*=/i);
    assert.doesNotMatch(html, /javascript:/i);
  });
  test("the parsed document agrees", async () => {
    const found = await page.evaluate(() => {
      const handlers = [...document.querySelectorAll("*")].filter((element) =>
        [...element.attributes].some((attribute) => attribute.name.startsWith("on") || attribute.name === "style"),
      );
      return {
        handlers: handlers.length,
        styles: document.querySelectorAll("style").length,
        inlineScripts: [...document.scripts].filter((script) => !script.src).length,
        images: document.querySelectorAll("img").length,
        dialogs: document.querySelectorAll("dialog").length,
      };
    });
    assert.deepEqual(found, { handlers: 0, styles: 0, inlineScripts: 0, images: 0, dialogs: 0 });
  });
  test("the head holds charset, viewport, title and stylesheet only", async () => {
    const head = await page.evaluate(() => [...document.head.children].map((element) => element.outerHTML));
    assert.deepEqual(head, [
      '<meta charset="UTF-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
      "<title>Kelvanor Local Tarvelo</title>",
      '<link rel="stylesheet" href="./styles.css">',
    ]);
    assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
  });
  test("six classic scripts end the body, in order", async () => {
    const tail = await page.evaluate(() =>
      [...document.body.children].slice(-6).map((s) => [s.tagName, s.getAttribute("src"), s.type, s.async, s.defer]),
    );
    assert.deepEqual(tail, SCRIPTS.map((src) => ["SCRIPT", src, "", false, false]));
  });
  test("an injected inline script is refused by the content policy", async () => {
    const ran = await page.evaluate(async () => {
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      const ok = window.__inlineRan === true;
      script.remove();
      return ok;
    });
    assert.equal(ran, false);
  });
});

describe("panel skeleton", () => {
  test("forty-three panels, each with a tab list and a title bar first", async () => {
    const panels = await page.$$eval("#workspaceContent > *", (children) =>
      children.map((panel) => ({
        tag: panel.tagName,
        isPanel: panel.classList.contains("panel"),
        tabs: panel.dataset.workspace,
        title: panel.firstElementChild?.className,
      })),
    );
    assert.equal(panels.length, 43);
    const tabNames = new Set(["overview", "machine", "models", "tests", "assistant", "workflows", "account"]);
    for (const panel of panels) {
      assert.equal(panel.tag, "ARTICLE");
      assert.ok(panel.isPanel);
      assert.equal(panel.title, "panel-title");
      for (const tab of panel.tabs.split(" ")) assert.ok(tabNames.has(tab), panel.tabs);
    }
  });
  test("only the verdict and readiness panels belong to the overview", async () => {
    const overview = await page.$$eval('#workspaceContent > [data-workspace~="overview"]', (panels) =>
      panels.map((panel) => [panel.classList[1], panel.dataset.workspace]),
    );
    assert.deepEqual(overview, [
      ["verdict-panel", "overview machine"],
      ["readiness-panel", "overview account"],
    ]);
  });
  test("initial states: hidden blocks, idle monitor, first journey step current", async () => {
    const states = await page.evaluate(() => ({
      shell: [document.getElementById("appShell").className, document.getElementById("appShell").dataset.workspaceTab],
      hidden: ["essentialDecision", "workspacePrerequisite"].map((id) => document.getElementById(id).hidden),
      sticky: document.querySelector(".sticky-action-strip").hidden,
      monitor: document.getElementById("operationMonitor").className,
      steps: [...document.querySelectorAll(".essential-step")].map((step) => step.dataset.stepState),
      labelledBy: document.getElementById("workspaceContent").getAttribute("aria-labelledby"),
      feedback: [...document.getElementById("feedbackCategory").options].map((option) => option.value),
    }));
    assert.deepEqual(states, {
      shell: ["app-shell mode-essential", "overview"],
      hidden: [true, true],
      sticky: true,
      monitor: "operation-monitor is-idle",
      steps: ["current", "locked", "locked"],
      labelledBy: "workspaceOverviewBtn",
      feedback: ["detection", "modeles", "ollama", "benchmark", "sync", "ux", "autre"],
    });
  });
  test("behaviour attributes carry the documented values", async () => {
    const attributes = await page.evaluate(() => ({
      features: [...document.querySelectorAll("[data-open-feature]")].map((b) => [b.dataset.openFeature, b.classList.contains("path-action")]),
      urls: [...document.querySelectorAll("[data-open-url]")].map((element) => new URL(element.dataset.openUrl).pathname),
      profiles: [...document.querySelectorAll("[data-test-profile]")].map((b) => b.dataset.testProfile),
      library: [...document.querySelectorAll("[data-image-library-tab]")].map((b) => b.dataset.imageLibraryTab),
      primary: [...document.querySelectorAll("[data-primary-command]")].map((b) => b.dataset.primaryCommand),
    }));
    assert.deepEqual(attributes, {
      features: [
        ["passport", false],
        ["board", true],
        ["workstack", true],
        ["router", true],
        ["tolvenar", true],
        ["bridge", false],
        ["benchmark", true],
        ["benchmark", true],
        ["nivalune", true],
      ],
      urls: ["/telecharger-scanner-ia-local", "/blog/stable-diffusion-local", "/installation/system_requirements"],
      profiles: ["simple", "summary", "code", "french", "reasoning", "memory"],
      library: ["packs", "installed", "transfer"],
      // The header, journey test, quick and sticky buttons carry the next
      // step drawn before a scan ("scan"); the journey's analysis button, the
      // readiness panel's start button and the prerequisite keep "analyze".
      primary: ["scan", "analyze", "scan", "scan", "scan", "analyze", "analyze"],
    });
  });
  test("badges are direct spans of their title bars", async () => {
    const badges = await page.$$eval("#workspaceContent .panel-title > span", (spans) => spans.length);
    assert.equal(badges, 39);
  });
});

describe("without scripts", () => {
  test("the overview skeleton shows with its placeholders", async () => {
    const quiet = await launchChromium({ javaScriptEnabled: false });
    try {
      const staticPage = await quiet.newPage();
      const errors = collectPageErrors(staticPage);
      await staticPage.goto(server.url);
      const visible = async (selector) => staticPage.locator(selector).first().isVisible();
      assert.equal(await staticPage.textContent("#topMachineKey"), "Pas encore scannée");
      assert.equal(await visible(".verdict-panel"), true);
      assert.equal(await visible(".readiness-panel"), true);
      assert.equal(await visible(".machine-panel"), false);
      assert.equal(await visible(".topbar .actions"), false);
      assert.equal(await visible("#essentialAnalyzeStep"), true);
      assert.equal(await visible(".status-strip"), false);
      assert.equal(await visible(".release-strip"), false);
      assert.equal(await visible(".hero-insights"), false);
      assert.deepEqual(errors, []);
      const artifacts = process.env.KELVANOR_ARTIFACTS;
      if (artifacts) {
        mkdirSync(artifacts, { recursive: true });
        await staticPage.screenshot({ path: join(artifacts, "page-overview.png"), fullPage: true });
      }
    } finally {
      await quiet.close();
    }
  });
});
