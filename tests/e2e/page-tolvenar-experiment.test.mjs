// The hidden suite vault and the "Comparer des stacks" panel on the built
// page in the browser demo: both ask for the native application, the
// experiment panel follows the plan it compiles from, and their actions do
// nothing even when forced.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { disabled, text, waitForText } from "./support/page-queries.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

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
