// @ts-check
// The readiness and hand-off blocks' pure rules: the requests built from a
// scan, the normalised summaries the panel draws from (and the passport
// reads), and the labels. Nothing here touches the page.

import { figure, flag } from "./document-values.js";
import { isObject, list, textOf } from "../shell/values.js";

export const IMAGE_READINESS_SCHEMA = "kelvanor.image_readiness.v1";
export const IMAGE_INSTALL_HANDOFF_SCHEMA = "kelvanor.image_install_handoff.v1";
export const IMAGE_INSTALL_HANDOFF_RECEIPT_SCHEMA = "kelvanor.image_install_handoff_receipt.v1";
export const HANDOFF_CANCEL_CODE = "image_install_handoff_cancelled_by_user";

// The vendor's download origin, shown when a receipt does not name it.
export const COMFY_DOWNLOAD_ORIGIN = "https://download.comfy.org";
export const COMFY_DOCS_ORIGIN = "https://docs.comfy.org";

export const READINESS_IDLE_BOUNDARY = "Aucune installation, aucun modèle téléchargé et aucune performance d'image inventée.";
export const HANDOFF_IDLE_BOUNDARY = "Aucune exécution d'installateur, aucun modèle téléchargé et aucune performance d'image inventée.";


// The first value that is neither null, absent nor "".
function present(...values) {
  for (const value of values) if (value !== null && value !== undefined && value !== "") return value;
  return null;
}

// Devices that share the system's memory: what ComfyUI reports for them is
// no dedicated VRAM and no GPU.
const SHARED_MEMORY_DEVICES = new Set(["cpu", "mps"]);
// The probe's own word for a device ComfyUI left unnamed: no GPU name.
const UNNAMED_DEVICE = "Périphérique non nommé";

// The accelerator a ComfyUI that answered its probe runs on: its name without
// torch's device prefix ("cuda:0 ") and allocator suffix (" : cudaMallocAsync"),
// and its total memory in whole gigabytes (1024^3), as the scan counts VRAM.
// Null without a detected probe or such a device.
export function comfyuiProbedGpu(runtimeProbe) {
  if (!isObject(runtimeProbe) || runtimeProbe.status !== "detected") return null;
  const devices = Array.isArray(runtimeProbe.devices) ? runtimeProbe.devices : [];
  for (const device of devices) {
    if (!isObject(device)) continue;
    const type = textOf(device.device_type).toLowerCase();
    if (!type || SHARED_MEMORY_DEVICES.has(type)) continue;
    const name = textOf(device.name)
      .replace(/^[a-z]+:\d+\s+/i, "")
      .replace(/\s+:\s+\S+$/, "")
      .trim()
      .replace(UNNAMED_DEVICE, "");
    const bytes = Number(device.vram_total_bytes);
    const vram = Number.isFinite(bytes) && bytes > 0 ? Math.round(bytes / 1024 ** 3) : null;
    if (name || vram !== null) return { name: name || null, vram_gb: vram };
  }
  return null;
}

// `runtimeProbe` is the last ComfyUI probe document: what ComfyUI itself
// reports of its device confirms the GPU and its VRAM where the scan could
// not tell them, so the verdict and the probe beside it agree.
export function imageReadinessRequest(scan, runtimeProbe = null) {
  const probe = isObject(scan?.raw_scan?.gpu_probe) ? scan.raw_scan.gpu_probe : {};
  const comfyui = comfyuiProbedGpu(runtimeProbe);
  return {
    os_name: present(scan?.os_name),
    ram_gb: figure(scan?.ram_gb),
    gpu_name: present(scan?.gpu_name, probe.name, comfyui?.name),
    gpu_vendor: present(scan?.gpu_vendor, probe.vendor),
    gpu_category: present(scan?.gpu_category, probe.category),
    vram_gb: figure(scan?.vram_gb) ?? comfyui?.vram_gb ?? null,
    unified_memory: scan?.unified_memory === true,
    storage_free_gb: figure(scan?.storage_free_gb),
    driver_version: present(probe.driver_version),
    cuda_version: present(probe.cuda_version),
    rocm_version: present(probe.rocm_version),
    kernel_driver: present(probe.kernel_driver),
    vram_confidence: present(probe.vram_confidence),
  };
}

// The scan's facts only: at launch the backend plans again from a fresh scan,
// and the plan shown must be the one it will check.
export function imageInstallHandoffRequest(scan) {
  const r = imageReadinessRequest(scan);
  return {
    os_name: r.os_name,
    gpu_name: r.gpu_name,
    gpu_vendor: r.gpu_vendor,
    vram_gb: r.vram_gb,
    storage_free_gb: r.storage_free_gb,
    driver_version: r.driver_version,
    cuda_version: r.cuda_version,
  };
}

export function imageReadinessSummary(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_READINESS_SCHEMA) return null;
  const path = isObject(doc.installation_path) ? doc.installation_path : {};
  const evidence = isObject(doc.evidence) ? doc.evidence : {};
  const item = (value) => (isObject(value) ? value : {});
  return {
    schema_version: IMAGE_READINESS_SCHEMA,
    status: textOf(doc.status, "unknown"),
    title: textOf(doc.title, "IA Image"),
    headline: textOf(doc.headline, "Diagnostic IA Image"),
    summary: textOf(doc.summary),
    installation_path: {
      key: textOf(path.key),
      label: textOf(path.label, "Parcours à déterminer"),
      support_level: textOf(path.support_level, "unknown"),
      detail: textOf(path.detail),
      documentation_url: textOf(path.documentation_url),
    },
    checks: list(doc.checks).slice(0, 6).map(item).map((check) => ({
      key: textOf(check.key),
      label: textOf(check.label, textOf(check.key, "Signal")),
      status: textOf(check.status, "unknown"),
      detail: textOf(check.detail),
    })),
    next_actions: list(doc.next_actions).slice(0, 3).map(item).map((action) => ({
      key: textOf(action.key),
      label: textOf(action.label),
      detail: textOf(action.detail),
    })),
    limits: list(doc.limits).slice(0, 6).map((limit) => textOf(limit)),
    installation_available: flag(doc.installation_available),
    benchmark_available: flag(doc.benchmark_available),
    evidence: {
      source: textOf(evidence.source, "local_hardware_scan"),
      support_ruleset: textOf(evidence.support_ruleset),
      support_checked_on: textOf(evidence.support_checked_on),
      image_performance_measured: flag(evidence.image_performance_measured),
      compatibility_is_estimate: evidence.compatibility_is_estimate !== false,
      raw_files_scanned: flag(evidence.raw_files_scanned),
      model_download_started: flag(evidence.model_download_started),
    },
  };
}

const BOUNDARY_FLAGS = [
  "browser_handoff_only",
  "user_supplied_url_allowed",
  "installer_executed_by_kelvanor",
  "application_install_confirmed",
  "model_download_started",
  "custom_node_install_started",
  "driver_change_started",
  "personal_files_scanned",
];

export function imageInstallHandoffSummary(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_INSTALL_HANDOFF_SCHEMA) return null;
  const source = isObject(doc.source) ? doc.source : {};
  const preflight = isObject(doc.preflight) ? doc.preflight : {};
  const boundaries = isObject(doc.boundaries) ? doc.boundaries : {};
  return {
    schema_version: IMAGE_INSTALL_HANDOFF_SCHEMA,
    status: textOf(doc.status, "review_required"),
    title: textOf(doc.title, "Installation guidée IA Image"),
    headline: textOf(doc.headline, "Installation guidée IA Image"),
    summary: textOf(doc.summary),
    action_available: flag(doc.action_available),
    action_label: textOf(doc.action_label, "Téléchargement indisponible"),
    source: {
      product: textOf(source.product, "ComfyUI Desktop Windows"),
      publisher: textOf(source.publisher, "Comfy Org"),
      origin: textOf(source.origin),
      release_channel: textOf(source.release_channel, "beta"),
      version_policy: textOf(source.version_policy, "official_latest_unpinned"),
      artifact_sha256_verified_by_kelvanor: flag(source.artifact_sha256_verified_by_kelvanor),
      support_checked_on: textOf(source.support_checked_on),
    },
    preflight: {
      os_name: textOf(preflight.os_name, "Système non confirmé"),
      os_supported: flag(preflight.os_supported),
      gpu_name: textOf(preflight.gpu_name, "GPU non confirmé"),
      gpu_vendor: textOf(preflight.gpu_vendor, "unknown"),
      gpu_supported: flag(preflight.gpu_supported),
      dedicated_vram_gb: figure(preflight.dedicated_vram_gb),
      driver_confirmed: flag(preflight.driver_confirmed),
      storage_free_gb: figure(preflight.storage_free_gb),
      storage_minimum_gb: figure(preflight.storage_minimum_gb) ?? 15,
      storage_sufficient: flag(preflight.storage_sufficient),
      network_required: preflight.network_required !== false,
    },
    warnings: list(doc.warnings).slice(0, 6).map((warning) => textOf(warning)),
    blockers: list(doc.blockers).slice(0, 6).map((blocker) => textOf(blocker)),
    boundaries: Object.fromEntries(BOUNDARY_FLAGS.map((key) => [key, flag(boundaries[key])])),
  };
}

const READINESS_BADGES = {
  ready: ["prête pour commencer", "ok"],
  conditional: ["sous conditions", "warn"],
  constrained: ["machine contrainte", "bad"],
  cpu_only: ["CPU seulement", "bad"],
};

export function imageReadinessStatusLabel(status) {
  return READINESS_BADGES[status]?.[0] ?? "à confirmer";
}

export function imageReadinessStatusClass(status) {
  return READINESS_BADGES[status]?.[1] ?? "";
}

const SUPPORT_LEVELS = {
  official_beta: "Officiel · bêta",
  official_manual: "Officiel · manuel",
  experimental_limited: "Expérimental · limité",
  hardware_dependent: "Dépend du matériel",
  unknown: "À déterminer",
};

export function supportLevelLabel(level) {
  const value = textOf(level);
  if (!value) return "À déterminer";
  return Object.hasOwn(SUPPORT_LEVELS, value) ? SUPPORT_LEVELS[value] : value.replaceAll("_", " ");
}

const HANDOFF_BADGES = {
  eligible: ["prêt", "ok"],
  eligible_with_warning: ["avec réserve", "warn"],
  review_required: ["à vérifier", "warn"],
  blocked: ["bloqué", "bad"],
  guide_only: ["guide requis", ""],
};

export function imageInstallHandoffBadge(status) {
  const [label, tone] = HANDOFF_BADGES[status] ?? ["à vérifier", ""];
  return { label, tone };
}

// "2026-08-08" reads 08/08/2026; any other form is no confirmed date.
export function readinessBoundaryText(summary) {
  const date = /^(\d{4})-(\d{2})-(\d{2})$/.exec(summary?.evidence?.support_checked_on ?? "");
  const matrix = date ? `matrice officielle vérifiée le ${date[3]}/${date[2]}/${date[1]}` : "date de matrice non confirmée";
  return `Installation dans l'app : indisponible dans ce candidat · benchmark image : non mesuré · ${matrix}.`;
}

export function handoffPlanBoundaryText(actionAvailable) {
  return actionAvailable
    ? "Relais officiel disponible après confirmation native · l'installateur reste externe · aucun modèle ou custom node ajouté."
    : "Relais officiel bloqué ou remplacé par un guide · aucune modification du système.";
}

export function isHandoffCancellation(message) {
  return String(message ?? "").includes(HANDOFF_CANCEL_CODE);
}

// The hand-off's own sentences name the Windows road. On a Linux machine the
// plan is only ever a guide and nothing opens an installer, so the guide's
// summary and the closing sentence say what happens here instead.
const WINDOWS_HANDOFF_CLOSING = "Le bouton ouvre une URL officielle fixe après confirmation Windows. Il n'exécute aucun fichier.";
const LINUX_HANDOFF_CLOSING = "Sous Linux, la documentation ComfyUI guide l'installation manuelle. Kelvanor n'ouvre aucun installateur et n'exécute aucun fichier.";
const LINUX_GUIDE_SUMMARY = "Sous Linux, ComfyUI s'installe avec le guide officiel : aucun relais Desktop automatique.";

export function handoffSystemTexts(plan, system) {
  if (system !== "Linux") return { summary: textOf(plan?.summary), closing: WINDOWS_HANDOFF_CLOSING };
  return { summary: plan?.status === "guide_only" ? LINUX_GUIDE_SUMMARY : textOf(plan?.summary), closing: LINUX_HANDOFF_CLOSING };
}
