// The model download on the built page with a recording fake of the shell's
// page API: an accepted install is followed 750 ms after each answer until
// it ends, the stop request reaches the backend once, a declined consent
// stores no error, and a completed install forgets its plan and reloads the
// inventory.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { fakeShell } from "./support/fake-shell.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";
import { demoImageModelCatalog, demoImageModelInventory, demoImageModelPlan } from "../../src/app/automation/image-library-demo.js";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

const MIB = 1024 * 1024;
const RUN_ID = "imgdl-0123456789abcdef01234567";

function run(status, tenths, extra = {}) {
  return {
    schema_version: "kelvanor.comfyui_model_download.v1",
    run_id: RUN_ID,
    status,
    headline: `Run ${status}`,
    summary: "Flux épinglé.",
    started_at_ms: 1,
    completed_at_ms: null,
    model: { id: "sd15_starter", label: "SD 1.5", filename: "v1-5-pruned-emaonly.safetensors", expected_size_bytes: 100 * MIB },
    progress: { bytes_downloaded: tenths * 0.1 * MIB, bytes_total: 100 * MIB, resumed_from_bytes: 0, percent_tenths: tenths },
    integrity: { sha256_verified: status === "completed" },
    evidence: {},
    failure_class: null,
    ...extra,
  };
}

const answer = (value) => `() => (${JSON.stringify(value)})`;

// The download status answers from window.__runs; its last entry repeats.
async function openPage(start) {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  const answers = {
    get_comfyui_model_catalog: answer(demoImageModelCatalog()),
    prepare_comfyui_model_install: answer(demoImageModelPlan("sd15_starter")),
    inspect_comfyui_model_library: answer(demoImageModelInventory()),
    start_comfyui_model_install: start,
    get_comfyui_model_download: "() => (window.__runs.length > 1 ? window.__runs.shift() : window.__runs[0])",
    cancel_comfyui_model_download: answer(run("cancel_requested", 425)),
  };
  await page.addInitScript(fakeShell, { scan: {}, answers });
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForFunction(() => document.querySelectorAll("#imageModelCatalogList [data-image-model-id]").length === 2);
  await click(page, '[data-prepare-image-model="sd15_starter"]');
  await status(page, "Installation IA Image prête pour confirmation");
  return { page, errors };
}

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
const click = (page, selector) => page.evaluate((wanted) => document.querySelector(wanted).click(), selector);
const status = (page, wanted) => page.waitForFunction((expected) => document.getElementById("statusText").textContent === expected, wanted);
const shown = (page, id, wanted) => page.waitForFunction(([which, expected]) => document.getElementById(which).textContent === expected, [id, wanted]);
const setRuns = (page, runs) => page.evaluate((list) => { window.__runs = list; }, runs);
const calls = (page, name) => page.evaluate((wanted) => window.__fake.calls.filter((call) => call.name === wanted), name);
const stopButton = (page) =>
  page.evaluate(() => {
    const button = document.getElementById("cancelImageModelDownloadBtn");
    return { label: button.textContent, disabled: button.disabled };
  });

describe("image model download in the window's page", () => {
  test("an accepted install shows its progress, asks to stop once and ends without installing", async () => {
    const { page, errors } = await openPage(answer(run("starting", 0)));
    try {
      await setRuns(page, [run("downloading", 425)]);
      await click(page, '[data-install-image-model="sd15_starter"]');
      await status(page, "Téléchargement vérifié du modèle IA Image en cours...");
      assert.deepEqual(await calls(page, "start_comfyui_model_install"), [{ name: "start_comfyui_model_install", args: { request: { model_id: "sd15_starter" } } }]);
      assert.equal(await page.evaluate(() => document.getElementById("imageLibraryTransferPanel").hidden), false);
      await shown(page, "imageModelDownloadProgressText", "42,5 %");
      assert.equal(await text(page, "imageModelLibraryState"), "42,5 %");
      assert.equal(await text(page, "imageModelDownloadBytes"), "42,5 Mo / 100,0 Mo");
      assert.equal(await page.evaluate(() => document.getElementById("imageModelDownloadProgress").value), 425);
      assert.deepEqual(await stopButton(page), { label: "Arrêter", disabled: false });
      assert.ok((await text(page, "imageModelCatalogList")).includes("Téléchargement en cours"));

      await setRuns(page, [run("cancel_requested", 425), run("cancelled", 425, { failure_class: "cancelled_by_user" })]);
      await click(page, "#cancelImageModelDownloadBtn");
      await status(page, "Téléchargement IA Image terminé sans installation");
      assert.deepEqual(await calls(page, "cancel_comfyui_model_download"), [{ name: "cancel_comfyui_model_download", args: { runId: RUN_ID } }]);
      const polls = await calls(page, "get_comfyui_model_download");
      assert.ok(polls.length >= 2 && polls.every((call) => call.args.runId === RUN_ID), JSON.stringify(polls));
      assert.deepEqual(await stopButton(page), { label: "Arrêter", disabled: true });
      assert.ok((await text(page, "imageModelCatalogList")).includes("Reprise disponible"));
      // The run has ended: no timer asks again.
      const after = polls.length;
      await page.waitForTimeout(1600);
      assert.equal((await calls(page, "get_comfyui_model_download")).length, after);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the stop button waits while the stop is asked", async () => {
    const { page, errors } = await openPage(answer(run("starting", 0)));
    try {
      await setRuns(page, [run("cancel_requested", 100)]);
      await click(page, '[data-install-image-model="sd15_starter"]');
      await shown(page, "cancelImageModelDownloadBtn", "Arrêt demandé");
      assert.deepEqual(await stopButton(page), { label: "Arrêt demandé", disabled: true });
      assert.equal(await text(page, "imageModelDownloadProgressText"), "10 %");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a declined consent stores no error and starts nothing", async () => {
    const { page, errors } = await openPage(
      '() => { throw "image_model_install_cancelled_by_user: téléchargement annulé dans la boîte de dialogue système"; }',
    );
    try {
      await click(page, '[data-install-image-model="sd15_starter"]');
      await status(page, "Installation du modèle annulée, aucun téléchargement lancé");
      assert.equal(await page.evaluate(() => document.getElementById("statusText").className.includes("warn")), true);
      assert.equal(await page.evaluate(() => document.querySelector("#imageModelInventorySummary strong").textContent), "Inventaire non lancé");
      assert.equal(await text(page, "imageModelDownloadHeadline"), "Aucun téléchargement actif");
      assert.deepEqual(await calls(page, "get_comfyui_model_download"), []);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a completed install forgets its plan and reloads the inventory", async () => {
    const { page, errors } = await openPage(answer(run("starting", 0)));
    try {
      await setRuns(page, [run("verifying", 1000), run("completed", 1000, { integrity: { sha256_verified: true, size_verified: true } })]);
      await click(page, '[data-install-image-model="sd15_starter"]');
      await shown(page, "imageModelDownloadProgressText", "SHA-256 en cours");
      await status(page, "Modèle ComfyUI installé et SHA-256 vérifié");
      assert.equal((await calls(page, "inspect_comfyui_model_library")).length, 1);
      assert.equal(await text(page, "imageModelLibraryState"), "modèle vérifié");
      const row = await page.evaluate(() => {
        const element = document.querySelector('[data-image-model-id="sd15_starter"]');
        return { plan: Boolean(element.querySelector(".image-model-plan")), text: element.textContent };
      });
      assert.equal(row.plan, false);
      assert.ok(row.text.includes("Installé et vérifié"), row.text);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
