// The saved diagnoses and the Sarvolen / Obsidian panel in demo mode: save,
// list, reload and copy a diagnosis; generate the note, export the vault
// (the demo's notice in place of a folder) and see the open refused.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
const status = (page, wanted) =>
  page.waitForFunction((expected) => document.getElementById("statusText").textContent === expected, wanted);

describe("local exports in demo mode", () => {
  test("a diagnosis is saved, listed, reloaded; the note and the vault answer", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    page.on("dialog", (dialog) => dialog.accept());
    try {
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Scan"));

      await page.evaluate(() => document.getElementById("saveBtn").click());
      await page.waitForFunction(() => document.querySelector("[data-restore-snapshot='snapshot-demo']"));
      const list = await text(page, "historyList");
      assert.ok(list.includes("Recharger") && list.includes("Actualiser catalogue") && list.includes("Supprimer"), list);
      assert.equal(await page.evaluate(() => document.getElementById("copyHistoryBtn").disabled), false);

      await page.evaluate(() => document.querySelector("[data-restore-snapshot='snapshot-demo']").click());
      await status(page, "Snapshot local rechargé");
      assert.equal(await text(page, "syncState"), "snapshot local");

      await page.evaluate(() => window.__KELVANOR_TEST__.setWorkspaceTab("assistant"));
      await page.evaluate(() => document.getElementById("memoryBtn").click());
      await status(page, "Journal Sarvolen prêt");
      const note = await page.evaluate(() => document.getElementById("memoryText").value);
      // The page's long note: its own sections first, the readiness report after them.
      assert.match(note, /^---\ntype: "index"\nsource: "kelvanor-local-tarvelo"\n/);
      const order = ["# MEMORY - Kelvanor Local Tarvelo", "# Fiches modèles Kelvanor", "# Décisions et prochaines actions", "- Potentiel matériel: "];
      const at = order.map((heading) => note.indexOf(heading));
      assert.ok(at.every((index, i) => index > (i ? at[i - 1] : -1)), `${at} ${note.slice(0, 400)}`);

      await page.evaluate(() => document.getElementById("vaultBtn").click());
      await status(page, "Vault Obsidian exporté");
      const vault = await text(page, "vaultResult");
      assert.ok(vault.includes("application de bureau") && vault.includes("00-Machine.md, 01-Modeles-compatibles.md"), vault);
      assert.equal(await page.evaluate(() => document.getElementById("openVaultBtn").disabled), true);

      await page.evaluate(() => document.getElementById("clearHistoryBtn").click());
      await status(page, "Historique local vide");
      assert.equal(await text(page, "historyList"), "Aucun diagnostic sauvegardé.");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
