// The hidden suite vault and the "Comparer des stacks" panel on the built
// page in the browser demo: both ask for the native application, the
// experiment panel follows the plan it compiles from, and their actions do
// nothing even when forced.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { disabled, text, waitForText } from "./support/page-queries.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { testScan } from "./support/test-scan.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const VAULT_BUTTONS = ["sealTolvenarVaultBtn", "refreshTolvenarVaultBtn", "clearTolvenarVaultBtn"];

async function openPage() {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.goto(server.url, { waitUntil: "load" });
  await page.evaluate(() => {
    window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
    window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".tolvenar-panel");
    document.getElementById("tolvenarExecutionDetails").open = true;
  });
  return { page, errors };
}

describe("browser demo", () => {
  test("both panels ask for the native application, and their actions do nothing", async () => {
    const { page, errors } = await openPage();
    try {
      assert.equal(await text(page, "tolvenarVaultState"), "app native requise");
      assert.equal(await text(page, "tolvenarVaultBox"), "Le vault local est disponible uniquement dans l'application Windows/Linux.");
      for (const id of VAULT_BUTTONS) assert.equal(await disabled(page, id), true, id);
      assert.equal(await text(page, "tolvenarState"), "Workstack requise");
      assert.equal(await disabled(page, "compileTolvenarBtn"), true);
      await page.evaluate(() => window.__KELVANOR_TEST__.applyWorkstackComposerState());
      await waitForText(page, "tolvenarState", "routage requis");
      assert.equal(await disabled(page, "compileTolvenarBtn"), true);

      // Even a forced click starts nothing and changes nothing.
      await page.evaluate((ids) => {
        for (const id of ids) {
          const button = document.getElementById(id);
          button.disabled = false;
          button.click();
        }
      }, [...VAULT_BUTTONS, "compileTolvenarBtn"]);
      assert.equal(await text(page, "tolvenarVaultState"), "app native requise");
      assert.equal(await text(page, "tolvenarState"), "routage requis");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("the local candidate's hint inside the shell", () => {
  test("it asks to tick Modèle Ollama local only while the box is unticked", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    try {
      await page.addInitScript(fakeShell, { scan: testScan([]), answers: {} });
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => {
        window.__KELVANOR_TEST__.applyTolvenarState();
        window.__KELVANOR_TEST__.setWorkspaceTab("workflows");
        window.__KELVANOR_TEST__.setWorkspaceSection("workflows", ".tolvenar-panel");
        document.getElementById("tolvenarExecutionDetails").open = true;
      });
      const box = '#tolvenarStacks input[name="tolvenarStack"][value="ollama-local"]';
      // The kept result was dropped with the experiment; the box says so first.
      const hintEnds = (hint) => page.waitForFunction((wanted) => document.getElementById("tolvenarCandidateBox").textContent.endsWith(wanted), hint);
      await page.uncheck(box);
      await hintEnds("Coche Modèle Ollama local, puis prépare à nouveau l'expérience et les workspaces.");
      // Ticked again, the experiment prepared before it still lacks the worker.
      await page.check(box);
      await hintEnds("Modèle Ollama local est coché : prépare à nouveau l'expérience et les workspaces pour l'y inclure.");
      assert.equal(await text(page, "tolvenarCandidateState"), "préflight requis");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
