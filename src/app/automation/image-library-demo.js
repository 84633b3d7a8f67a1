// @ts-check
// The model library's answers in the browser demo: the same pinned catalog
// as the backend's, and built-in copies of an inventory, a plan, a
// verification, an install already completed and an export receipt. Nothing is read, written or fetched.

import {
  IMAGE_MODEL_CATALOG_SCHEMA,
  IMAGE_MODEL_DOWNLOAD_SCHEMA,
  IMAGE_MODEL_INVENTORY_SCHEMA,
  IMAGE_MODEL_PLAN_SCHEMA,
  IMAGE_MODEL_VERIFICATION_SCHEMA,
  IMAGE_WORKFLOW_EXPORT_SCHEMA,
} from "../image/library-text.js";

const CATALOG_VERSION = "2026-08-08.1";
const HUB = "https://huggingface.co";
const GIB = 1024 * 1024 * 1024;

const MODELS = [
  {
    id: "sd15_starter",
    label: "Stable Diffusion 1.5 · démarrage",
    family: "stable_diffusion_1_5",
    category: "checkpoints",
    filename: "v1-5-pruned-emaonly.safetensors",
    size_bytes: 4265146304,
    sha256: "6ce0161689b3853acaa03779ec93eafe75a02f4ced659bee03f50797806fa2fa",
    license_id: "creativeml-openrail-m",
    publisher: "Comfy Org archive",
    repository: "Comfy-Org/stable-diffusion-v1-5-archive",
    revision: "ce8e3e3657a9b767b33fc0171ff91fb04aed1b2f",
    source_page: `${HUB}/Comfy-Org/stable-diffusion-v1-5-archive`,
    minimum_vram_gb: 4,
    comfortable_vram_gb: 8,
    vram_guidance_is_estimate: true,
  },
  {
    id: "sdxl_base",
    label: "Stable Diffusion XL · base 1.0",
    family: "stable_diffusion_xl",
    category: "checkpoints",
    filename: "sd_xl_base_1.0.safetensors",
    size_bytes: 6938078334,
    sha256: "31e35c80fc4829d14f90153f4c74cd59c90b779f6afe05a74cd6120b893f7e5b",
    license_id: "openrail++",
    publisher: "Stability AI",
    repository: "stabilityai/stable-diffusion-xl-base-1.0",
    revision: "462165984030d82259a11f4367a4eed129e94a7b",
    source_page: `${HUB}/stabilityai/stable-diffusion-xl-base-1.0`,
    minimum_vram_gb: 8,
    comfortable_vram_gb: 12,
    vram_guidance_is_estimate: true,
  },
];

const PACKS = [
  {
    id: "starter_sd15_512",
    label: "Premier rendu SD 1.5 · 512",
    summary: "Un graphe txt2img Core léger pour vérifier rapidement une installation locale.",
    required_model_id: "sd15_starter",
    width: 512,
    height: 512,
    steps: 20,
    cfg: 7.0,
    seed: 4242424242,
    core_nodes_only: true,
    cloud_required: false,
  },
  {
    id: "quality_sdxl_1024",
    label: "Premier rendu SDXL · 1024",
    summary: "Un graphe txt2img Core plus exigeant pour exploiter un GPU disposant de davantage de VRAM.",
    required_model_id: "sdxl_base",
    width: 1024,
    height: 1024,
    steps: 25,
    cfg: 7.0,
    seed: 4242424242,
    core_nodes_only: true,
    cloud_required: false,
  },
];

const modelOf = (id) => MODELS.find((m) => m.id === String(id ?? "").trim()) ?? MODELS[0];

export function demoImageModelCatalog() {
  return {
    schema_version: IMAGE_MODEL_CATALOG_SCHEMA,
    catalog_version: CATALOG_VERSION,
    models: MODELS.map((m) => ({ ...m })),
    workflow_packs: PACKS.map((p) => ({ ...p })),
    boundaries: {
      user_supplied_url_allowed: false,
      user_supplied_path_allowed: false,
      pinned_revisions: true,
      exact_size_and_sha256_required: true,
      atomic_install: true,
      cloud_api_used: false,
    },
  };
}

export function demoImageModelInventory() {
  const categories = ["checkpoints", "loras", "vae", "controlnet", "upscale_models"];
  return {
    schema_version: IMAGE_MODEL_INVENTORY_SCHEMA,
    catalog_version: CATALOG_VERSION,
    status: "ready",
    headline: "Bibliothèque ComfyUI détectée",
    summary: "2 fichiers de modèle inventoriés dans cinq catégories bornées.",
    store: { source: "comfyui_desktop_config", detected: true, platform_supported: true, absolute_path_exposed: false },
    categories: categories.map((id) =>
      id === "checkpoints"
        ? { id, count: 2, total_size_bytes: MODELS[0].size_bytes + MODELS[1].size_bytes }
        : { id, count: 0, total_size_bytes: 0 },
    ),
    items: MODELS.map((m) => ({ category: "checkpoints", name: m.filename, size_bytes: m.size_bytes, catalog_model_id: m.id, hash_verified: false })),
    catalog_models: MODELS.map((m) => ({
      model_id: m.id,
      status: "detected_size_match",
      detected_by_filename: true,
      size_matches: true,
      sha256_verified: false,
    })),
    truncated: false,
    boundaries: {
      model_directories_only: true,
      symlinks_followed: false,
      personal_images_read: false,
      workflows_read: false,
      file_contents_read: false,
      absolute_paths_exposed: false,
    },
  };
}

export function demoImageModelPlan(modelId) {
  const m = modelOf(modelId);
  return {
    schema_version: IMAGE_MODEL_PLAN_SCHEMA,
    catalog_version: CATALOG_VERSION,
    status: "ready",
    headline: "Modèle prêt à télécharger",
    summary: "La destination, l'espace disque et la source épinglée ont été vérifiés.",
    action_available: true,
    action_label: "Télécharger et vérifier",
    model: {
      id: m.id,
      label: m.label,
      filename: m.filename,
      size_bytes: m.size_bytes,
      sha256: m.sha256,
      license_id: m.license_id,
      publisher: m.publisher,
      revision: m.revision,
    },
    destination: { category: "checkpoints", store_detected: true, absolute_path_exposed: false },
    storage: {
      available_bytes: 80 * GIB,
      model_size_bytes: m.size_bytes,
      bytes_to_download: m.size_bytes,
      reserve_bytes: 2 * GIB,
      required_bytes: 8 * GIB,
      sufficient: true,
    },
    existing: { status: "absent", detected: false, size_bytes: null, size_matches: false, sha256_verified: false },
    partial: { detected: false, bytes: 0, resumable: false, managed_by_kelvanor: true },
    warnings: ["La licence du modèle reste distincte de celle de Local Tarvelo."],
  };
}

export function demoImageModelVerification(modelId) {
  const m = modelOf(modelId);
  return {
    schema_version: IMAGE_MODEL_VERIFICATION_SCHEMA,
    model_id: m.id,
    label: m.label,
    status: "verified",
    filename: m.filename,
    expected_size_bytes: m.size_bytes,
    observed_size_bytes: m.size_bytes,
    expected_sha256: m.sha256,
    observed_sha256: m.sha256,
    size_verified: true,
    sha256_verified: true,
    file_contents_exported: false,
    absolute_path_exposed: false,
  };
}

export function demoImageWorkflowExport(packId) {
  const pack = PACKS.find((p) => p.id === String(packId ?? "").trim()) ?? PACKS[0];
  return {
    schema_version: IMAGE_WORKFLOW_EXPORT_SCHEMA,
    pack_id: pack.id,
    label: pack.label,
    filename: `kelvanor-${pack.id}.json`,
    destination: "downloads/Kelvanor/ComfyUI-Workflows",
    core_nodes_only: true,
    model_download_started: false,
    workflow_executed: false,
    personal_data_included: false,
    absolute_path_exposed: false,
  };
}

// An install that has already ended, verified: the demo never transfers.
export function demoImageModelDownload(modelId, nowMs) {
  const m = modelOf(modelId);
  return {
    schema_version: IMAGE_MODEL_DOWNLOAD_SCHEMA,
    run_id: "demo-image-download",
    status: "completed",
    headline: "Modèle installé et vérifié",
    summary: "Démonstration UI sans téléchargement réseau.",
    started_at_ms: nowMs - 2000,
    completed_at_ms: nowMs,
    model: {
      id: m.id,
      label: m.label,
      filename: m.filename,
      expected_size_bytes: m.size_bytes,
      license_id: m.license_id,
      revision: m.revision,
    },
    progress: { bytes_downloaded: m.size_bytes, bytes_total: m.size_bytes, resumed_from_bytes: 0, percent_tenths: 1000 },
    integrity: {
      algorithm: "SHA-256",
      expected_sha256: m.sha256,
      observed_sha256: m.sha256,
      size_verified: true,
      sha256_verified: true,
      atomic_rename_completed: true,
    },
    evidence: {
      native_confirmation_recorded: true,
      source: "pinned_hugging_face_revision",
      source_url_exposed: false,
      trusted_redirect_policy: true,
      proxy_used: false,
      credentials_sent: false,
      response_body_persisted: false,
      partial_file_preserved: false,
      existing_file_overwritten: false,
      absolute_path_exposed: false,
      cloud_inference_used: false,
    },
    failure_class: null,
  };
}
