// @ts-check
// The automation hook's canned model library: the readiness fixture's
// machine, the pinned demo catalog, and the inventory, install plan,
// verification, transfer and export receipt of one catalog model at one
// stage of its install, drawn by the library's own renderers.
import { capabilityPassportDocument } from "../passport/passport-view.js";
import { readinessReport } from "../readiness/report-sources.js";
import { els } from "../shell/elements.js";
import {
  demoImageModelCatalog,
  demoImageModelDownload,
  demoImageModelInventory,
  demoImageModelPlan,
  demoImageModelVerification,
  demoImageWorkflowExport,
} from "./image-library-demo.js";
import { adoptCannedImageModelLibrary, libraryViews } from "../image/library-view.js";
import { imageValues } from "../image/image-values.js";

const GIB = 1024 * 1024 * 1024;
const HEADLINES = {
  downloading: "Téléchargement du modèle",
  verifying: "Vérification SHA-256",
  completed: "Modèle installé et vérifié",
  cancelled: "Téléchargement arrêté",
};
const STAGES = ["ready", ...Object.keys(HEADLINES)];

function inventoryFor(model, completed) {
  const inventory = demoImageModelInventory();
  inventory.summary = completed
    ? "1 fichier de modèle inventorié dans cinq catégories bornées."
    : "Aucun fichier de modèle reconnu dans les cinq catégories.";
  inventory.categories = inventory.categories.map((c) =>
    c.id === "checkpoints" && completed ? { id: c.id, count: 1, total_size_bytes: model.size_bytes } : { id: c.id, count: 0, total_size_bytes: 0 },
  );
  inventory.items = completed
    ? [{ category: "checkpoints", name: model.filename, size_bytes: model.size_bytes, catalog_model_id: model.id, hash_verified: false }]
    : [];
  inventory.catalog_models = inventory.catalog_models.filter((m) => completed && m.model_id === model.id);
  return inventory;
}

function planFor(model, completed) {
  const plan = demoImageModelPlan(model.id);
  if (!completed) {
    plan.storage.required_bytes = model.size_bytes + 2 * GIB;
    return plan;
  }
  plan.status = "installed_verified";
  plan.headline = "Modèle déjà installé et vérifié";
  plan.action_available = false;
  plan.storage.bytes_to_download = 0;
  plan.storage.required_bytes = 0;
  plan.existing = { status: "verified", detected: true, size_bytes: model.size_bytes, size_matches: true, sha256_verified: true };
  return plan;
}

function downloadFor(model, stage, nowMs) {
  if (!HEADLINES[stage]) return null;
  const run = demoImageModelDownload(model.id, nowMs);
  const completed = stage === "completed";
  const done = completed ? model.size_bytes : Math.round(model.size_bytes * 0.637);
  Object.assign(run, {
    run_id: "image-library-ui-fixture",
    status: stage,
    headline: HEADLINES[stage],
    started_at_ms: nowMs - 30_000,
    completed_at_ms: completed || stage === "cancelled" ? nowMs : null,
    failure_class: stage === "cancelled" ? "cancelled_by_user" : null,
  });
  run.progress = {
    bytes_downloaded: done,
    bytes_total: model.size_bytes,
    resumed_from_bytes: stage === "cancelled" ? done : 0,
    percent_tenths: completed ? 1000 : 637,
  };
  Object.assign(run.integrity, {
    observed_sha256: completed ? model.sha256 : null,
    size_verified: completed,
    sha256_verified: completed,
    atomic_rename_completed: completed,
  });
  run.evidence.partial_file_preserved = stage === "cancelled";
  return run;
}

function exportReceiptFor(catalog, model) {
  const pack = catalog.workflow_packs.find((p) => p.required_model_id === model.id);
  const receipt = demoImageWorkflowExport(pack?.id ?? "starter_sd15_512");
  if (!pack) receipt.label = "Workflow ComfyUI";
  receipt.filename = "kelvanor-workflow-fixture.json";
  return receipt;
}

// The documents of one stage of one model's install; a stage outside the
// list reads as "ready" and a model id outside the catalog as its first.
export function imageModelLibraryFixture({ stage, model_id: modelId, workflow_exported: exported }, nowMs = Date.now()) {
  const catalog = demoImageModelCatalog();
  const model = catalog.models.find((m) => m.id === modelId) ?? catalog.models[0];
  const step = STAGES.includes(stage) ? stage : "ready";
  const completed = step === "completed";
  return {
    catalog,
    model,
    stage: step,
    inventory: inventoryFor(model, completed),
    plans: { [model.id]: planFor(model, completed) },
    verifications: completed ? { [model.id]: demoImageModelVerification(model.id) } : {},
    download: downloadFor(model, step, nowMs),
    receipt: exported === true ? exportReceiptFor(catalog, model) : null,
  };
}

export function applyImageModelLibraryState(overrides = {}) {
  this.applyImageReadinessState();
  /** @type {Record<string, any>} */
  const given = overrides !== null && typeof overrides === "object" ? overrides : {};
  const fixture = imageModelLibraryFixture({ stage: given.stage ?? "ready", model_id: given.model_id ?? "sd15_starter", workflow_exported: given.workflow_exported });
  const transferring = fixture.stage === "downloading" || fixture.stage === "verifying";
  adoptCannedImageModelLibrary(fixture, given.tab ?? (transferring ? "transfer" : "packs"));
  const views = libraryViews();
  const section = document.querySelector(".image-model-library");
  return {
    catalog: structuredClone(views.catalog),
    inventory: structuredClone(views.inventory),
    download: structuredClone(views.download),
    report: readinessReport().image_model_library ?? null,
    passportDocument: capabilityPassportDocument().image_model_library ?? null,
    panel: section?.textContent ?? "",
    overflow: document.documentElement.scrollWidth - window.innerWidth,
    controls: {
      inspectDisabled: els.inspectImageModelLibraryBtn ? els.inspectImageModelLibraryBtn.disabled : true,
      cancelDisabled: els.cancelImageModelDownloadBtn ? els.cancelImageModelDownloadBtn.disabled : true,
      activeTab: imageValues.libraryTab,
    },
  };
}
