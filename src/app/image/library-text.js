// @ts-check
// The model library panel's pure rules: the normalised views of the backend's
// library documents, the state badge, each model's state, the plan and pack
// lines, and the library's snapshot for the machine report.

import { formatBytes, frenchFigure, frenchNumber, frenchPercentTenths } from "../shell/numbers.js";
import { figure, flag } from "./document-values.js";
import { isObject, list, record, textOf } from "../shell/values.js";

export const IMAGE_MODEL_CATALOG_SCHEMA = "kelvanor.comfyui_model_catalog.v1";
export const IMAGE_MODEL_INVENTORY_SCHEMA = "kelvanor.comfyui_model_inventory.v1";
export const IMAGE_MODEL_PLAN_SCHEMA = "kelvanor.comfyui_model_install_plan.v1";
export const IMAGE_MODEL_DOWNLOAD_SCHEMA = "kelvanor.comfyui_model_download.v1";
export const IMAGE_MODEL_VERIFICATION_SCHEMA = "kelvanor.comfyui_model_verification.v1";
export const IMAGE_MODEL_REMOVAL_SCHEMA = "kelvanor.comfyui_model_removal.v1";
export const IMAGE_WORKFLOW_EXPORT_SCHEMA = "kelvanor.comfyui_workflow_export.v1";
export const IMAGE_MODEL_REMOVAL_CANCEL_CODE = "image_model_removal_cancelled_by_user";
export const IMAGE_MODEL_INSTALL_CANCEL_CODE = "image_model_install_cancelled_by_user";

export const IMAGE_LIBRARY_TABS = ["packs", "installed", "transfer"];
export const INVENTORY_LISTED_ITEMS = 80;

const HEX64 = /^[0-9a-fA-F]{64}$/;
const ACTIVE_DOWNLOAD = new Set(["starting", "downloading", "verifying", "cancel_requested"]);
const CATALOG_BOUNDARIES = [
  "user_supplied_url_allowed",
  "user_supplied_path_allowed",
  "pinned_revisions",
  "exact_size_and_sha256_required",
  "atomic_install",
  "cloud_api_used",
];
const INVENTORY_BOUNDARIES = [
  "model_directories_only",
  "symlinks_followed",
  "personal_images_read",
  "workflows_read",
  "file_contents_read",
  "absolute_paths_exposed",
];

// Counts and sizes: a finite number, below 0 read as 0.
const count = (value) => Math.max(0, figure(value) ?? 0);
const flags = (source, names) => Object.fromEntries(names.map((name) => [name, flag(record(source)[name])]));

export function libraryTab(value) {
  return IMAGE_LIBRARY_TABS.includes(value) ? value : "packs";
}

export function isActiveDownloadStatus(status) {
  return ACTIVE_DOWNLOAD.has(status);
}

// Tenths of a percent as French text with at most one decimal: 425 -> "42,5".
export function frenchPercent(tenths) {
  return frenchPercentTenths(count(tenths));
}

export function imageModelCatalogView(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_MODEL_CATALOG_SCHEMA) return null;
  const models = list(doc.models).slice(0, 8)
    .filter((m) => isObject(m) && textOf(m.id) && textOf(m.filename) && HEX64.test(String(m.sha256 ?? "")))
    .map((m) => ({
      id: String(m.id),
      label: textOf(m.label, "Modèle IA Image"),
      family: textOf(m.family, "unknown"),
      category: textOf(m.category, "checkpoints"),
      filename: String(m.filename),
      size_bytes: count(m.size_bytes),
      sha256: String(m.sha256),
      license_id: textOf(m.license_id, "non publiée"),
      publisher: textOf(m.publisher, "non publié"),
      repository: textOf(m.repository),
      revision: textOf(m.revision),
      source_page: textOf(m.source_page),
      minimum_vram_gb: count(m.minimum_vram_gb),
      comfortable_vram_gb: count(m.comfortable_vram_gb),
      vram_guidance_is_estimate: m.vram_guidance_is_estimate !== false,
    }));
  const ids = new Set(models.map((m) => m.id));
  // A pack is listed only with its model.
  const packs = list(doc.workflow_packs).slice(0, 12)
    .filter((p) => isObject(p) && textOf(p.id) && textOf(p.required_model_id) && ids.has(String(p.required_model_id)))
    .map((p) => ({
      id: String(p.id),
      label: textOf(p.label, "Workflow ComfyUI"),
      summary: textOf(p.summary),
      required_model_id: String(p.required_model_id),
      width: count(p.width),
      height: count(p.height),
      steps: count(p.steps),
      cfg: figure(p.cfg),
      seed: figure(p.seed),
      core_nodes_only: flag(p.core_nodes_only),
      cloud_required: flag(p.cloud_required),
    }));
  return {
    catalog_version: textOf(doc.catalog_version) || null,
    models,
    workflow_packs: packs,
    boundaries: flags(doc.boundaries, CATALOG_BOUNDARIES),
  };
}

export function imageModelInventoryView(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_MODEL_INVENTORY_SCHEMA) return null;
  const store = record(doc.store);
  return {
    status: textOf(doc.status, "unknown"),
    headline: textOf(doc.headline, "Bibliothèque ComfyUI"),
    summary: textOf(doc.summary),
    store: {
      source: textOf(store.source, "comfyui_desktop_config"),
      detected: flag(store.detected),
      platform_supported: store.platform_supported !== false,
      absolute_path_exposed: flag(store.absolute_path_exposed),
    },
    categories: list(doc.categories).slice(0, 8).map((c) => ({
      id: textOf(record(c).id, "unknown"),
      count: count(record(c).count),
      total_size_bytes: count(record(c).total_size_bytes),
    })),
    items: list(doc.items).slice(0, 512).map((raw) => {
      const item = record(raw);
      return {
        category: textOf(item.category),
        name: textOf(item.name, "modèle sans nom").slice(0, 320),
        size_bytes: count(item.size_bytes),
        catalog_model_id: textOf(item.catalog_model_id) || null,
        hash_verified: flag(item.hash_verified),
      };
    }),
    catalog_models: list(doc.catalog_models).slice(0, 8).map((raw) => {
      const entry = record(raw);
      return {
        model_id: textOf(entry.model_id),
        status: textOf(entry.status, "unknown"),
        detected_by_filename: flag(entry.detected_by_filename),
        size_matches: flag(entry.size_matches),
        sha256_verified: flag(entry.sha256_verified),
      };
    }),
    truncated: flag(doc.truncated),
    boundaries: flags(doc.boundaries, INVENTORY_BOUNDARIES),
  };
}

export function imageModelPlanView(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_MODEL_PLAN_SCHEMA) return null;
  const model = record(doc.model);
  const storage = record(doc.storage);
  const existing = record(doc.existing);
  const partial = record(doc.partial);
  return {
    status: textOf(doc.status),
    headline: textOf(doc.headline, "Préflight modèle"),
    summary: textOf(doc.summary),
    action_available: flag(doc.action_available),
    action_label: textOf(doc.action_label, "Installer"),
    model: {
      id: textOf(model.id),
      label: textOf(model.label),
      filename: textOf(model.filename),
      size_bytes: count(model.size_bytes),
      sha256: textOf(model.sha256),
      license_id: textOf(model.license_id),
      publisher: textOf(model.publisher),
      revision: textOf(model.revision),
    },
    storage: {
      available_bytes: storage.available_bytes === null || storage.available_bytes === undefined ? null : count(storage.available_bytes),
      bytes_to_download: count(storage.bytes_to_download),
      reserve_bytes: count(storage.reserve_bytes),
      required_bytes: count(storage.required_bytes),
      sufficient: flag(storage.sufficient),
    },
    existing: {
      status: textOf(existing.status),
      detected: flag(existing.detected),
      size_matches: flag(existing.size_matches),
      sha256_verified: flag(existing.sha256_verified),
    },
    partial: {
      detected: flag(partial.detected),
      bytes: count(partial.bytes),
      resumable: flag(partial.resumable),
      managed_by_kelvanor: flag(partial.managed_by_kelvanor),
    },
    warnings: list(doc.warnings).slice(0, 6).map((w) => textOf(w)).filter(Boolean),
  };
}

export function imageModelDownloadView(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_MODEL_DOWNLOAD_SCHEMA) return null;
  const model = record(doc.model);
  const progress = record(doc.progress);
  const integrity = record(doc.integrity);
  const evidence = record(doc.evidence);
  return {
    run_id: textOf(doc.run_id),
    status: textOf(doc.status, "unknown"),
    headline: textOf(doc.headline, "Téléchargement IA Image"),
    summary: textOf(doc.summary),
    started_at_ms: count(doc.started_at_ms),
    completed_at_ms: figure(doc.completed_at_ms),
    model: {
      id: textOf(model.id),
      label: textOf(model.label),
      filename: textOf(model.filename),
      expected_size_bytes: count(model.expected_size_bytes),
      license_id: textOf(model.license_id),
      revision: textOf(model.revision),
    },
    progress: {
      bytes_downloaded: count(progress.bytes_downloaded),
      bytes_total: count(progress.bytes_total),
      resumed_from_bytes: count(progress.resumed_from_bytes),
      percent_tenths: Math.min(1000, count(progress.percent_tenths)),
    },
    integrity: {
      expected_sha256: textOf(integrity.expected_sha256),
      observed_sha256: textOf(integrity.observed_sha256) || null,
      size_verified: flag(integrity.size_verified),
      sha256_verified: flag(integrity.sha256_verified),
      atomic_rename_completed: flag(integrity.atomic_rename_completed),
    },
    evidence: Object.fromEntries(
      [
        "native_confirmation_recorded",
        "trusted_redirect_policy",
        "proxy_used",
        "credentials_sent",
        "response_body_persisted",
        "partial_file_preserved",
        "existing_file_overwritten",
        "absolute_path_exposed",
        "cloud_inference_used",
      ].map((name) => [name, flag(evidence[name])]),
    ),
    failure_class: textOf(doc.failure_class) || null,
  };
}

export function imageLibraryBadge({ catalog, inventory, download }) {
  if (download && isActiveDownloadStatus(download.status)) return `${frenchPercent(download.progress.percent_tenths)} %`;
  if (download?.status === "completed") return "modèle vérifié";
  if (inventory?.status === "ready") {
    const n = inventory.items.length;
    return `${n} fichier${n >= 2 ? "s" : ""}`;
  }
  if (catalog) return `${catalog.models.length} modèles · ${catalog.workflow_packs.length} workflows`;
  return "catalogue local";
}

// The state of one catalog model, first match wins: a verification, the
// current or last download, the install plan, then the inventory.
export function imageModelStatus(modelId, { verification, download, plan, inventory }) {
  if (verification?.sha256_verified === true) return { key: "verified", label: "SHA-256 vérifié" };
  const own = download && download.model.id === modelId ? download : null;
  if (own?.status === "completed" && own.integrity.sha256_verified) return { key: "verified", label: "Installé et vérifié" };
  if (own && isActiveDownloadStatus(own.status)) return { key: "active", label: "Téléchargement en cours" };
  if (own?.status === "cancelled") return { key: "partial", label: "Reprise disponible" };
  if (plan?.status === "installed_verified") return { key: "verified", label: "Installé et vérifié" };
  if (plan?.status === "existing_conflict") return { key: "conflict", label: "Fichier différent" };
  if (plan?.status === "ready_to_resume") return { key: "partial", label: "Reprise disponible" };
  const entry = inventory?.catalog_models.find((e) => e.model_id === modelId);
  if (entry?.size_matches) return { key: "detected", label: "Détecté · hash à vérifier" };
  if (entry?.detected_by_filename) return { key: "conflict", label: "Taille différente" };
  return { key: "available", label: "Disponible" };
}

// The install action a model offers: its plan's own action (a download or a
// resume, each asked for in the native consent) when the plan allows one,
// else the preflight.
export function installStep(plan) {
  if (plan?.action_available) return { action: "install", label: plan.action_label };
  return { action: "prepare", label: plan ? "Revérifier le préflight" : "Préparer l'installation" };
}

// The transfer tab's next step after a run that ended without installing:
// the model's install action again, read from the plan made after the end.
export function transferNextStep(run, plan) {
  return run && (run.status === "failed" || run.status === "cancelled") ? installStep(plan) : null;
}

export function modelFileLine(model) {
  return `${model.filename} · ${formatBytes(model.size_bytes)}`;
}

export function modelSourceLine(model) {
  return `${model.publisher} · licence ${model.license_id} · révision ${model.revision.slice(0, 10)}`;
}

export function modelVramLine(model) {
  return `VRAM indicative : ${frenchFigure(model.minimum_vram_gb)} Go minimum · ${frenchFigure(model.comfortable_vram_gb)} Go confort`;
}

export function planSpaceLine(plan) {
  const free = plan.storage.available_bytes === null ? "Espace libre non confirmé" : `${formatBytes(plan.storage.available_bytes)} libres`;
  const resume = plan.partial.resumable ? ` · reprise à ${formatBytes(plan.partial.bytes)}` : "";
  return `${free} · ${formatBytes(plan.storage.bytes_to_download)} à recevoir${resume}`;
}

export function packLine(pack) {
  return `${pack.width} × ${pack.height} · ${pack.steps} étapes · seed fixe · nœuds Core`;
}

// A category's count and total size; an empty category has no size, so
// its line is the count alone.
export function categoryLine(category) {
  return [frenchNumber(category.count), formatBytes(category.total_size_bytes)].filter(Boolean).join(" · ");
}

export function categoryLabel(id) {
  return String(id).replaceAll("_", " ");
}

// The installed tab's list: the first 80 items and the count of the others.
export function inventoryListing(inventory) {
  const total = inventory.categories.reduce((sum, c) => sum + c.count, 0);
  if (total === 0) return { items: [], hidden: 0, empty: "Aucun fichier de modèle reconnu dans les cinq catégories." };
  const items = inventory.items.slice(0, INVENTORY_LISTED_ITEMS).map((item) => ({
    ...item,
    line: `${item.category} · ${item.name} · ${formatBytes(item.size_bytes)}${item.catalog_model_id ? " · catalogue" : ""}`,
  }));
  const hidden = inventory.items.length - items.length;
  return { items, hidden, more: hidden > 0 ? `${hidden} autres fichiers masqués dans cette vue.` : "" };
}

// The transfer tab's texts for the current or last run (null: none). The
// stop button works only while the run is active and not yet asked to stop;
// while verifying, the bar keeps its value and the text names the hash.
export function downloadBoxLines(run) {
  if (!run) {
    return {
      box: "empty",
      headline: "Aucun téléchargement actif",
      summary: "Préparez un modèle depuis Packs. Le nom final n'apparaît qu'après taille et SHA-256 exacts.",
      bytes: "",
      bar: 0,
      progress: "0 %",
      stopDisabled: true,
      stopLabel: "Arrêter",
    };
  }
  const { bytes_downloaded, bytes_total, resumed_from_bytes, percent_tenths } = run.progress;
  const resumed = resumed_from_bytes ? ` · reprise depuis ${formatBytes(resumed_from_bytes)}` : "";
  return {
    box: run.status,
    headline: run.headline,
    summary: `${run.model.label} · ${run.summary}`,
    bytes: `${formatBytes(bytes_downloaded)} / ${formatBytes(bytes_total)}${resumed}`,
    bar: percent_tenths,
    progress: run.status === "verifying" ? "SHA-256 en cours" : `${frenchPercent(percent_tenths)} %`,
    stopDisabled: !isActiveDownloadStatus(run.status) || run.status === "cancel_requested",
    stopLabel: run.status === "cancel_requested" ? "Arrêt demandé" : "Arrêter",
  };
}

export function exportReceiptLines(receipt) {
  const r = record(receipt);
  return [
    "Workflow exporté",
    textOf(r.label, "Workflow ComfyUI"),
    // The receipt names the folder by its key "downloads"; the page says
    // it as the status line does.
    `${textOf(r.filename, "workflow.json")} · ${textOf(r.destination, "Téléchargements/Kelvanor").replace(/^downloads\//, "Téléchargements/")}`,
    "Nœuds Core uniquement · aucun modèle téléchargé · aucun workflow exécuté.",
  ];
}

export function imageModelLibraryReportSnapshot({ catalog, inventory, download, receipt }) {
  const r = isObject(receipt) ? receipt : null;
  return {
    schema_version: "kelvanor.comfyui_model_library_report.v1",
    catalog_version: catalog?.catalog_version ?? null,
    catalog_model_ids: catalog ? catalog.models.map((m) => m.id) : [],
    workflow_pack_ids: catalog ? catalog.workflow_packs.map((p) => p.id) : [],
    inventory: inventory
      ? {
          status: inventory.status,
          store_detected: inventory.store.detected,
          categories: inventory.categories,
          catalog_models: inventory.catalog_models,
          custom_filenames_included: false,
          absolute_path_included: false,
        }
      : null,
    active_or_last_download: download
      ? {
          status: download.status,
          model_id: download.model.id,
          progress_percent_tenths: download.progress.percent_tenths,
          size_verified: download.integrity.size_verified,
          sha256_verified: download.integrity.sha256_verified,
          atomic_rename_completed: download.integrity.atomic_rename_completed,
          partial_file_preserved: download.evidence.partial_file_preserved,
          failure_class: download.failure_class,
          source_url_included: false,
          absolute_path_included: false,
          credentials_included: false,
        }
      : null,
    last_workflow_export: r
      ? {
          pack_id: textOf(r.pack_id),
          filename: textOf(r.filename),
          content_sha256: textOf(r.content_sha256),
          core_nodes_only: flag(r.core_nodes_only),
          model_download_started: flag(r.model_download_started),
          workflow_executed: flag(r.workflow_executed),
          personal_data_included: flag(r.personal_data_included),
          absolute_path_included: false,
        }
      : null,
  };
}
