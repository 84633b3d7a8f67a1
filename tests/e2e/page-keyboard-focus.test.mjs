// The keyboard focus of a pressed control that a view redraws while it
// works, in Chromium inside a recording fake of the shell, with real key
// presses: the first test's "Installer le modèle de test" is replaced by the
// next step once the model is in, and a model card's "Installer" is drawn
// again, disabled, while its pull runs. The focus never falls to the body,
// and never lands on another control whose Return would act on something
// else.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const PREFLIGHT = `(args) => ({ schema: "kelvanor.install_safety_preflight.v1", model: args.request.model, runtime: "ollama", runtime_ready: true,
  model_already_installed: false, storage_free_gb: 300, storage_scope: "default_model_store", storage_source: "native_model_store_volume",
  storage_path_exposed: false, checked_at_ms: 1 })`;

// The scan lists the test model once its pull was asked for.
const SCAN_AFTER_PULL = `() => {
  const scan = ${JSON.stringify(testScan([]))};
  const pulled = window.__fake.calls.some((call) => call.name === "install_ollama_model");
  return { ...scan, installed_models: pulled ? [{ model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" }] : [] };
}`;

async function openPage() {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.addInitScript(fakeShell, { scan: testScan([]), answers: { scan_machine: SCAN_AFTER_PULL, preflight_ollama_install: PREFLIGHT, install_ollama_model: "hold" } });
  await page.goto(server.url, { waitUntil: "load" });
  const scanned = page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "scan_machine"));
  await page.evaluate(() => document.getElementById("scanBtn").click());
  await scanned;
  await page.evaluate(() => {
    window.__KELVANOR_TEST__.setWorkspaceTab("tests");
    window.__KELVANOR_TEST__.setWorkspaceSection("tests", ".first-test-panel");
  });
  return { page, errors };
}

// From the control, a step back and a step on with the keys.
async function tabTo(page, selector) {
  await page.focus(selector);
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate((wanted) => document.activeElement === document.querySelector(wanted), selector), true);
}

const focus = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    return {
      body: active === document.body || active === null,
      tag: active?.tagName ?? "",
      text: active?.textContent.slice(0, 40) ?? "",
      inFirstTest: Boolean(active?.closest(".first-test-panel")),
      ring: Boolean(active?.matches(":focus-visible")),
    };
  });

describe("a pressed control redrawn while it works", () => {
  test("the first test's install is replaced by the next step: the focus stays in its place, on no other control", async () => {
    const { page, errors } = await openPage();
    try {
      const install = '#firstTestBox [data-install-model="qwen3:0.6b"]';
      await page.waitForSelector(install);
      await tabTo(page, install);
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => window.__fake.isHeld("install_ollama_model"));
      await page.evaluate(() => window.__fake.release("install_ollama_model", { success: true, model: "qwen3:0.6b", error: "", output_preview: "success" }));
      await page.waitForFunction(() => !document.querySelector('#firstTestBox [data-install-model="qwen3:0.6b"]'));
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      const seen = await focus(page);
      assert.equal(seen.body, false, JSON.stringify(seen));
      assert.equal(seen.inFirstTest, true, JSON.stringify(seen));
      assert.notEqual(seen.tag, "BUTTON", `the focus moved onto another action: ${seen.text}`);
      assert.equal(seen.ring, true);
      // The next Tab goes on from there, to the step drawn in its place.
      await page.keyboard.press("Tab");
      assert.equal((await focus(page)).inFirstTest, true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

// A list of delete buttons that carry neither id nor data attribute, drawn
// again under the focus: the focus goes back to the button's own twin only.
describe("a focused row button drawn again", () => {
  const rows = (labels, keyed) =>
    labels.map((label) => `<li><button type="button"${keyed ? ` data-remove-row="${label}"` : ""}>Supprimer ${label}</button></li>`).join("");
  const cases = [
    { name: "same list: back on its own twin", keyed: false, before: ["A", "B"], after: ["A", "B"], want: "Supprimer B" },
    { name: "its row gone: the list, never the other row", keyed: false, before: ["A", "B"], after: ["A"], want: "" },
    { name: "another row at its place: the list", keyed: false, before: ["A", "B"], after: ["A", "C"], want: "" },
    { name: "its row moved up: a text twin elsewhere is not it", keyed: false, before: ["A", "B"], after: ["B"], want: "" },
    { name: "data key: its twin wherever it is drawn", keyed: true, before: ["A", "B"], after: ["B", "A"], want: "Supprimer B" },
    { name: "data key gone: the list", keyed: true, before: ["A", "B"], after: ["A"], want: "" },
  ];
  for (const { name, keyed, before, after, want } of cases) {
    test(name, async () => {
      const { page, errors } = await openPage();
      try {
        await page.evaluate((html) => {
          const list = document.createElement("ul");
          list.id = "focusRows";
          list.innerHTML = html;
          document.querySelector(".first-test-panel").append(list);
        }, rows(before, keyed));
        await tabTo(page, "#focusRows li:nth-child(2) button");
        await page.evaluate((html) => {
          document.getElementById("focusRows").innerHTML = html;
        }, rows(after, keyed));
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        const seen = await focus(page);
        assert.equal(seen.body, false, JSON.stringify(seen));
        if (want) assert.equal(seen.text, want);
        else assert.notEqual(seen.tag, "BUTTON", `the focus moved onto another row: ${seen.text}`);
        assert.equal(seen.inFirstTest, true);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});
