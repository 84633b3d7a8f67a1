// The model views outside the shell (demo mode): no command is called, the
// benchmark and the chat answer from the page's fixtures, a pull is simulated
// and the model then counts as installed; the runtime install takes its manual
// road.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const artifacts = process.env.KELVANOR_ARTIFACTS;

async function keepScreenshot(page, name, tab, selector) {
  if (!artifacts) return;
  await page.evaluate(([wantedTab, wanted]) => window.__KELVANOR_TEST__.setWorkspaceSection(wantedTab, wanted), [tab, selector]);
  mkdirSync(artifacts, { recursive: true });
  await page.locator(selector).screenshot({ path: join(artifacts, name) });
}

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);

describe("model views in demo mode", () => {
  test("scan, pull, benchmark and chat run on fixtures", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    page.on("dialog", (dialog) => dialog.accept());
    try {
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Scan"));
      await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("tests"));

      // A model missing from the demo scan is "pulled", then measured.
      await page.evaluate(() => {
        document.getElementById("benchmarkModelInput").value = "mistral:7b";
        document.getElementById("benchmarkBtn").click();
      });
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Test réussi");
      // The simulated pull put the model into the page's own list of installs.
      const suggestions = await page.evaluate(() => Array.from(document.querySelectorAll("#benchmarkModelOptions option"), (option) => option.value));
      assert.ok(suggestions.includes("mistral:7b"), suggestions.join(", "));
      const card = await text(page, "benchmarkResult");
      assert.ok(card.includes("Test réussi - mistral:7b"), card);
      assert.ok(card.includes("Débit mesuré : 37,5 tok/s"), card);
      assert.ok(card.includes("Placement mesuré : GPU · 100 % du modèle sur le GPU · 4,8 Go / 4,8 Go placés en VRAM."), card);
      assert.equal(await page.evaluate(() => document.getElementById("benchmarkBtn").textContent), "Tester · 45 s");
      await keepScreenshot(page, "models-benchmark-demo.png", "tests", ".benchmark-panel");

      await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("assistant"));
      await page.evaluate(() => document.getElementById("chatSendBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Réponse locale reçue");
      const chat = await text(page, "chatResult");
      assert.ok(chat.includes("Réponse locale - mistral:7b"), chat);
      assert.ok(chat.includes("commence par qwen3:0.6b pour valider l'installation"), chat);
      assert.equal(await text(page, "chatHistoryState"), "1 échange");
      await keepScreenshot(page, "models-chat-demo.png", "assistant", ".chat-panel");

      const presets = await page.evaluate(() =>
        Array.from(document.querySelectorAll("[data-chat-preset]"), (button) => [button.getAttribute("data-chat-preset"), button.disabled]),
      );
      assert.deepEqual(presets.find(([key]) => key === "quick"), ["quick", false]);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the runtime install takes the manual road: its message, the status and the download page in a new tab", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    await page.addInitScript(() => {
      window.__opened = [];
      window.open = (...args) => {
        window.__opened.push(args);
        return null;
      };
    });
    try {
      await page.goto(server.url, { waitUntil: "load" });
      // Any control carrying the install attribute starts it.
      await page.evaluate(() => {
        const button = document.createElement("button");
        button.setAttribute("data-install-ollama", "");
        document.body.append(button);
        button.click();
      });
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Installation Ollama manuelle requise");
      assert.ok((await text(page, "operationConsole")).includes("Mode navigateur : installation native indisponible."));
      assert.deepEqual(await page.evaluate(() => window.__opened), [["https://ollama.com/download", "_blank", "noopener,noreferrer"]]);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
