// The model library panel's pure rules: the normalised views, the badge, the
// order of a model's states, the installed listing, the snapshot, and the
// demo copies against the backend's own catalog document.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  categoryLine,
  downloadBoxLines,
  exportReceiptLines,
  frenchPercent,
  imageLibraryBadge,
  imageModelCatalogView,
  imageModelDownloadView,
  imageModelInventoryView,
  imageModelLibraryReportSnapshot,
  imageModelPlanView,
  imageModelStatus,
  inventoryListing,
  libraryTab,
  planSpaceLine,
  transferNextStep,
} from "../../src/app/image/library-text.js";
import {
  demoImageModelCatalog,
  demoImageModelDownload,
  demoImageModelInventory,
  demoImageModelPlan,
  demoImageModelVerification,
  demoImageWorkflowExport,
} from "../../src/app/automation/image-library-demo.js";

const backendCatalog = JSON.parse(readFileSync(new URL("../../desktop/tests/fixtures/image/model-catalog.json", import.meta.url), "utf8"));

function download(status, { tenths = 0, verified = false, model = "sd15_starter" } = {}) {
  return imageModelDownloadView({
    schema_version: "kelvanor.comfyui_model_download.v1",
    run_id: "r1",
    status,
    model: { id: model },
    progress: { percent_tenths: tenths },
    integrity: { sha256_verified: verified },
  });
}

describe("demo copies", () => {
  test("the demo catalog is the backend's document", () => {
    assert.deepStrictEqual(demoImageModelCatalog(), backendCatalog);
  });
  test("the demo documents pass their own views", () => {
    assert.equal(imageModelInventoryView(demoImageModelInventory()).items.length, 2);
    const plan = imageModelPlanView(demoImageModelPlan(" sdxl_base "));
    assert.equal(plan.model.id, "sdxl_base");
    assert.equal(plan.action_available, true);
    assert.equal(demoImageModelVerification("sdxl_base").sha256_verified, true);
    assert.equal(demoImageWorkflowExport("quality_sdxl_1024").filename, "kelvanor-quality_sdxl_1024.json");
  });
});

describe("views", () => {
  test("a model without a 64-digit digest is not listed, nor are its packs", () => {
    const doc = structuredClone(backendCatalog);
    doc.models[1].sha256 = "abc";
    doc.models[0].size_bytes = -4;
    const view = imageModelCatalogView(doc);
    assert.deepEqual(view.models.map((m) => m.id), ["sd15_starter"]);
    assert.deepEqual(view.workflow_packs.map((p) => p.id), ["starter_sd15_512"]);
    assert.equal(view.models[0].size_bytes, 0);
    doc.models[0].sha256 = "";
    assert.deepEqual(imageModelCatalogView(doc).models, []);
    assert.equal(imageModelCatalogView({ ...backendCatalog, schema_version: "other" }), null);
  });
  test("inventory defaults and caps", () => {
    const view = imageModelInventoryView({
      schema_version: "kelvanor.comfyui_model_inventory.v1",
      store: { platform_supported: "yes" },
      items: [{ name: "x".repeat(400), size_bytes: -1 }, {}],
      catalog_models: [{}],
    });
    assert.equal(view.status, "unknown");
    assert.equal(view.headline, "Bibliothèque ComfyUI");
    assert.equal(view.store.platform_supported, true);
    assert.equal(view.items[0].name.length, 320);
    assert.equal(view.items[0].size_bytes, 0);
    assert.equal(view.items[1].name, "modèle sans nom");
    assert.equal(view.catalog_models[0].status, "unknown");
  });
  test("tabs fall back to packs", () => {
    assert.deepEqual(["packs", "installed", "transfer", "other", undefined].map(libraryTab), ["packs", "installed", "transfer", "packs", "packs"]);
  });
});

describe("badge and model state", () => {
  const catalog = imageModelCatalogView(backendCatalog);
  const inventory = imageModelInventoryView(demoImageModelInventory());
  test("badge: active download, completed, inventory, catalog, nothing", () => {
    assert.equal(imageLibraryBadge({ catalog, inventory, download: download("downloading", { tenths: 425 }) }), "42,5 %");
    assert.equal(imageLibraryBadge({ catalog, inventory, download: download("verifying", { tenths: 1000 }) }), "100 %");
    assert.equal(imageLibraryBadge({ catalog, inventory, download: download("completed") }), "modèle vérifié");
    assert.equal(imageLibraryBadge({ catalog, inventory, download: download("failed") }), "2 fichiers");
    assert.equal(imageLibraryBadge({ catalog, inventory: { ...inventory, items: inventory.items.slice(1) } }), "1 fichier");
    assert.equal(imageLibraryBadge({ catalog }), "2 modèles · 2 workflows");
    assert.equal(imageLibraryBadge({}), "catalogue local");
  });
  test("state order: the first rule that applies wins", () => {
    const plan = (status) => imageModelPlanView({ ...demoImageModelPlan("sd15_starter"), status });
    const detected = inventory;
    const wrongSize = imageModelInventoryView({
      ...demoImageModelInventory(),
      catalog_models: [{ model_id: "sd15_starter", detected_by_filename: true, size_matches: false }],
    });
    const cases = [
      ["verification outranks all", { verification: { sha256_verified: true }, download: download("downloading"), plan: plan("existing_conflict") }, "verified", "SHA-256 vérifié"],
      ["completed download", { download: download("completed", { verified: true }), plan: plan("existing_conflict") }, "verified", "Installé et vérifié"],
      ["active download", { download: download("cancel_requested"), plan: plan("installed_verified") }, "active", "Téléchargement en cours"],
      ["cancelled download", { download: download("cancelled"), plan: plan("installed_verified") }, "partial", "Reprise disponible"],
      ["another model's download", { download: download("downloading", { model: "sdxl_base" }), inventory: detected }, "detected", "Détecté · hash à vérifier"],
      ["installed plan", { plan: plan("installed_verified"), inventory: wrongSize }, "verified", "Installé et vérifié"],
      ["conflict plan", { plan: plan("existing_conflict") }, "conflict", "Fichier différent"],
      ["resume plan", { plan: plan("ready_to_resume"), inventory: detected }, "partial", "Reprise disponible"],
      ["size match", { plan: plan("ready"), inventory: detected }, "detected", "Détecté · hash à vérifier"],
      ["name only", { inventory: wrongSize }, "conflict", "Taille différente"],
      ["nothing", {}, "available", "Disponible"],
    ];
    for (const [name, facts, key, label] of cases) assert.deepEqual(imageModelStatus("sd15_starter", facts), { key, label }, name);
  });
});

describe("lines and listing", () => {
  test("bytes, percent and the plan's space line", () => {
    assert.deepEqual([0, 425, 420, 1000, 2000, -3].map(frenchPercent), ["0", "42,5", "42", "100", "100", "0"]);
    const plan = imageModelPlanView({
      ...demoImageModelPlan("sd15_starter"),
      storage: { available_bytes: null, bytes_to_download: 3 * 1024 * 1024 },
      partial: { resumable: true, bytes: 2 * 1024 * 1024 },
    });
    assert.equal(planSpaceLine(plan), "Espace libre non confirmé · 3,0 Mo à recevoir · reprise à 2,0 Mo");
  });
  test("80 items listed, then the count of the others", () => {
    const items = Array.from({ length: 83 }, (_, i) => ({ category: "loras", name: `l${i}.pt`, size_bytes: 2048 }));
    const inventory = imageModelInventoryView({
      schema_version: "kelvanor.comfyui_model_inventory.v1",
      status: "ready",
      categories: [{ id: "loras", count: 83 }],
      items: [{ ...items[0], category: "checkpoints", catalog_model_id: "sd15_starter" }, ...items.slice(1)],
    });
    const listing = inventoryListing(inventory);
    assert.equal(listing.items.length, 80);
    assert.equal(listing.items[0].line, "checkpoints · l0.pt · 2,0 Ko · catalogue");
    assert.equal(listing.more, "3 autres fichiers masqués dans cette vue.");
    assert.equal(inventoryListing({ ...inventory, categories: [{ id: "vae", count: 0 }] }).empty, "Aucun fichier de modèle reconnu dans les cinq catégories.");
  });
  test("the snapshot carries no name, path or address", () => {
    const snapshot = imageModelLibraryReportSnapshot({
      catalog: imageModelCatalogView(backendCatalog),
      inventory: imageModelInventoryView(demoImageModelInventory()),
      download: null,
      receipt: demoImageWorkflowExport("starter_sd15_512"),
    });
    assert.equal(snapshot.schema_version, "kelvanor.comfyui_model_library_report.v1");
    assert.deepEqual(snapshot.catalog_model_ids, ["sd15_starter", "sdxl_base"]);
    assert.equal(snapshot.inventory.custom_filenames_included, false);
    assert.equal("items" in snapshot.inventory, false);
    assert.equal(snapshot.active_or_last_download, null);
    assert.deepEqual(snapshot.last_workflow_export, {
      pack_id: "starter_sd15_512",
      filename: "kelvanor-starter_sd15_512.json",
      content_sha256: "",
      core_nodes_only: true,
      model_download_started: false,
      workflow_executed: false,
      personal_data_included: false,
      absolute_path_included: false,
    });
  });
});

describe("transfer tab", () => {
  const MIB = 1024 * 1024;
  const run = (status, progress = {}) =>
    imageModelDownloadView({
      schema_version: "kelvanor.comfyui_model_download.v1",
      run_id: "imgdl-1",
      status,
      headline: "Téléchargement en cours",
      summary: "Flux épinglé.",
      model: { id: "sd15_starter", label: "SD 1.5" },
      progress: { bytes_downloaded: 40 * MIB, bytes_total: 100 * MIB, resumed_from_bytes: 0, percent_tenths: 425, ...progress },
    });
  test("no run: the initial texts, the bar at 0 and the stop button off", () => {
    assert.deepEqual(downloadBoxLines(null), {
      box: "empty",
      headline: "Aucun téléchargement actif",
      summary: "Préparez un modèle depuis Packs. Le nom final n'apparaît qu'après taille et SHA-256 exacts.",
      bytes: "",
      bar: 0,
      progress: "0 %",
      stopDisabled: true,
      stopLabel: "Arrêter",
    });
  });
  test("progress, verification, stop request and ends", () => {
    const cases = [
      ["starting", "42,5 %", false, "Arrêter"],
      ["downloading", "42,5 %", false, "Arrêter"],
      ["verifying", "SHA-256 en cours", false, "Arrêter"],
      ["cancel_requested", "42,5 %", true, "Arrêt demandé"],
      ["cancelled", "42,5 %", true, "Arrêter"],
      ["failed", "42,5 %", true, "Arrêter"],
    ];
    for (const [status, progress, stopDisabled, stopLabel] of cases) {
      const lines = downloadBoxLines(run(status));
      assert.deepEqual([lines.box, lines.bar, lines.progress, lines.stopDisabled, lines.stopLabel], [status, 425, progress, stopDisabled, stopLabel], status);
    }
    const lines = downloadBoxLines(run("downloading"));
    assert.equal(lines.summary, "SD 1.5 · Flux épinglé.");
    assert.equal(lines.bytes, "40,0 Mo / 100,0 Mo");
    assert.equal(downloadBoxLines(run("downloading", { resumed_from_bytes: 20 * MIB })).bytes, "40,0 Mo / 100,0 Mo · reprise depuis 20,0 Mo");
    assert.equal(downloadBoxLines(run("downloading", { percent_tenths: 5000 })).progress, "100 %");
  });
  test("an ended run offers the model's install action again, from the plan read after the end", () => {
    const resume = imageModelPlanView({ ...demoImageModelPlan("sd15_starter"), status: "ready_to_resume", action_label: "Reprendre et vérifier" });
    const full = imageModelPlanView(demoImageModelPlan("sd15_starter"));
    const blocked = imageModelPlanView({ ...demoImageModelPlan("sd15_starter"), status: "storage_insufficient", action_available: false });
    const cases = [
      ["downloading", resume, null],
      ["completed", full, null],
      ["cancelled", resume, { action: "install", label: "Reprendre et vérifier" }],
      ["failed", full, { action: "install", label: "Télécharger et vérifier" }],
      ["failed", blocked, { action: "prepare", label: "Revérifier le préflight" }],
      ["failed", null, { action: "prepare", label: "Préparer l'installation" }],
    ];
    for (const [status, plan, step] of cases) assert.deepEqual(transferNextStep(run(status), plan), step, `${status} ${plan?.status}`);
    assert.equal(transferNextStep(null, full), null);
  });
  test("the export receipt names its folder in French", () => {
    const cases = [
      [{ filename: "a.json", destination: "downloads/Kelvanor/ComfyUI-Workflows" }, "a.json · Téléchargements/Kelvanor/ComfyUI-Workflows"],
      [{ filename: "a.json", destination: "ailleurs/downloads/x" }, "a.json · ailleurs/downloads/x"],
      [{}, "workflow.json · Téléchargements/Kelvanor"],
    ];
    for (const [receipt, line] of cases) assert.equal(exportReceiptLines(receipt)[2], line, JSON.stringify(receipt));
  });
  test("an empty category's line is its count alone", () => {
    const cases = [
      [{ count: 0, total_size_bytes: 0 }, "0"],
      [{ count: 2, total_size_bytes: 4265146304 + 6938078334 }, "2 · 10\u00a0684,2 Mo"],
      [{ count: 1234, total_size_bytes: 2048 }, "1\u00a0234 · 2,0 Ko"],
    ];
    for (const [category, line] of cases) assert.equal(categoryLine(category), line, JSON.stringify(category));
  });
  test("the snapshot's last download names no address, path or credential", () => {
    const failed = imageModelDownloadView({
      ...demoImageModelDownload("sdxl_base", 10_000),
      status: "failed",
      failure_class: "sha256_mismatch",
      progress: { percent_tenths: 1000 },
      integrity: { size_verified: true },
      evidence: { partial_file_preserved: true },
    });
    assert.deepEqual(imageModelLibraryReportSnapshot({ download: failed }).active_or_last_download, {
      status: "failed",
      model_id: "sdxl_base",
      progress_percent_tenths: 1000,
      size_verified: true,
      sha256_verified: false,
      atomic_rename_completed: false,
      partial_file_preserved: true,
      failure_class: "sha256_mismatch",
      source_url_included: false,
      absolute_path_included: false,
      credentials_included: false,
    });
  });
  test("the demo install has already ended, verified", () => {
    const demo = imageModelDownloadView(demoImageModelDownload(" sd15_starter ", 10_000));
    assert.equal(demo.run_id, "demo-image-download");
    assert.equal(demo.status, "completed");
    assert.equal(demo.started_at_ms, 8_000);
    assert.equal(demo.integrity.sha256_verified, true);
    assert.equal(imageModelStatus("sd15_starter", { download: demo }).label, "Installé et vérifié");
  });
});
