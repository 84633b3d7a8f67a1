// The image model library in demo mode: the silent catalog load at start,
// the tabs, a plan, an install already ended, a verification, an export
// receipt and the inventory, all from the page's built-in copies; stop and
// removal do nothing there.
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
const click = (page, selector) => page.evaluate((wanted) => document.querySelector(wanted).click(), selector);
const status = (page, wanted) => page.waitForFunction((expected) => document.getElementById("statusText").textContent === expected, wanted);

describe("image model library in demo mode", () => {
  test("catalog, plan, verification, export and inventory", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    try {
      await page.goto(server.url, { waitUntil: "load" });
      await page.waitForFunction(() => document.querySelectorAll("#imageModelCatalogList [data-image-model-id]").length === 2);
      assert.equal(await text(page, "imageModelLibraryState"), "2 modèles · 2 workflows");
      const sd15 = await text(page, "imageModelCatalogList");
      assert.ok(sd15.includes("v1-5-pruned-emaonly.safetensors · 4\u00a0067,6 Mo"), sd15);
      assert.ok(sd15.includes("Comfy Org archive · licence creativeml-openrail-m · révision ce8e3e3657"), sd15);
      assert.ok(sd15.includes("512 × 512 · 20 étapes · seed fixe · nœuds Core"), sd15);

      await click(page, '[data-prepare-image-model="sdxl_base"]');
      await status(page, "Installation IA Image prête pour confirmation");
      // The demo's install has already ended: shown on the transfer tab, never polled.
      await click(page, '[data-install-image-model="sdxl_base"]');
      await status(page, "Modèle ComfyUI installé et SHA-256 vérifié");
      assert.equal(await page.evaluate(() => document.getElementById("imageLibraryTransferPanel").hidden), false);
      assert.equal(await text(page, "imageModelDownloadHeadline"), "Modèle installé et vérifié");
      assert.equal(await text(page, "imageModelDownloadProgressText"), "100 %");
      assert.equal(await text(page, "imageModelLibraryState"), "modèle vérifié");
      assert.ok((await text(page, "imageModelCatalogList")).includes("Installé et vérifié"));

      await click(page, '[data-verify-image-model="sd15_starter"]');
      await status(page, "Modèle ComfyUI vérifié");
      assert.ok((await text(page, "imageModelCatalogList")).includes("SHA-256 vérifié"));
      await click(page, '[data-remove-image-model="sd15_starter"]');
      assert.ok((await text(page, "imageModelCatalogList")).includes("SHA-256 vérifié"));

      await click(page, '[data-export-image-workflow="quality_sdxl_1024"]');
      await status(page, "Workflow ComfyUI exporté dans Téléchargements/Kelvanor");
      assert.equal(await page.evaluate(() => document.getElementById("imageLibraryTransferPanel").hidden), false);
      const receipt = await text(page, "imageWorkflowExportReceipt");
      assert.ok(receipt.includes("kelvanor-quality_sdxl_1024.json · Téléchargements/Kelvanor/ComfyUI-Workflows"), receipt);

      await click(page, "#cancelImageModelDownloadBtn");
      assert.equal(await text(page, "imageModelDownloadHeadline"), "Modèle installé et vérifié");

      await click(page, "#imageLibraryInstalledTab");
      assert.equal(await page.evaluate(() => document.getElementById("imageLibraryInstalledTab").getAttribute("aria-selected")), "true");
      await click(page, "#inspectImageModelLibraryBtn");
      await status(page, "Bibliothèque ComfyUI inventoriée");
      assert.equal(await text(page, "imageModelLibraryState"), "modèle vérifié");
      assert.equal(await text(page, "inspectImageModelLibraryBtn"), "Actualiser l'inventaire");
      assert.ok((await text(page, "imageModelInventoryList")).includes("checkpoints · sd_xl_base_1.0.safetensors · 6\u00a0616,7 Mo · catalogue"));
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
