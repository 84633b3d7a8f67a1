// @ts-check
// What the browser demo answers for the readiness rating and the hand-off
// plan: documents of the backend's schemas, computed in the page from the
// demo scan with simpler rules. `detectVendor(scan)` is the page's GPU vendor
// detection ("nvidia", "amd", "intel", "apple" or "").
import { COMFY_DOCS_ORIGIN, COMFY_DOWNLOAD_ORIGIN, IMAGE_INSTALL_HANDOFF_SCHEMA, IMAGE_READINESS_SCHEMA, imageInstallHandoffRequest, imageReadinessRequest } from "../image/readiness-text.js";

const lower = (value) => String(value ?? "").toLowerCase();

const DEMO_PATHS = [
  ["windows", "nvidia", "comfyui_desktop_windows_nvidia", "ComfyUI Desktop Windows", "official_beta", "Parcours officiel le plus direct pour Windows avec GPU NVIDIA/CUDA.", "/installation/desktop/windows"],
  ["linux", "nvidia", "comfyui_manual_linux_cuda", "Installation manuelle Linux CUDA", "official_manual", "Le parcours Linux reste manuel.", "/installation/desktop/linux"],
  ["windows", "amd", "comfyui_windows_amd_experimental", "ComfyUI manuel/portable AMD", "experimental_limited", "Le support AMD Windows reste expérimental et dépend du GPU exact.", "/installation/comfyui_portable_windows"],
  ["windows", "intel", "comfyui_manual_intel_xpu", "Installation manuelle Intel XPU", "hardware_dependent", "Le parcours Intel Arc passe par PyTorch XPU et doit être validé sur le GPU exact.", "/installation/manual_install"],
  ["linux", "amd", "comfyui_manual_linux_rocm", "Installation manuelle Linux ROCm", "hardware_dependent", "Le parcours ROCm dépend du GPU AMD et de la pile Linux réellement disponibles.", "/installation/manual_install"],
  ["linux", "intel", "comfyui_manual_linux_xpu", "Installation manuelle Linux XPU", "hardware_dependent", "Le parcours Intel utilise PyTorch XPU et doit être confirmé sur le matériel exact.", "/installation/manual_install"],
  ["macos", "apple", "comfyui_manual_apple_silicon", "Installation manuelle Apple Silicon", "official_manual", "ComfyUI documente Apple Silicon ; Local Tarvelo n'est pas distribué pour macOS dans ce palier.", "/installation/manual_install"],
];
const REVIEW_PATH = ["", "", "comfyui_manual_review", "Parcours manuel à déterminer", "unknown", "Le scan ne permet pas de choisir honnêtement un backend ComfyUI.", "/installation/system_requirements"];

// The Intel row on Windows keeps the Arc split of the backend's table.
const INTEL_CHECK_PATH = ["windows", "intel", "comfyui_manual_intel_check", "Installation manuelle à vérifier", "hardware_dependent", "Le GPU Intel détecté n'est pas identifié comme Arc ; vérifiez l'accélération avant installation.", "/installation/manual_install"];

function demoOs(osName) {
  const os = lower(osName);
  if (os.includes("windows")) return "windows";
  if (os.includes("linux")) return "linux";
  if (os.includes("mac") || os.includes("darwin")) return "macos";
  return "unknown";
}

function demoPath(os, vendor, gpuName) {
  let row = DEMO_PATHS.find(([rowOs, rowVendor]) => rowOs === os && rowVendor === vendor) || REVIEW_PATH;
  if (row[2] === "comfyui_manual_intel_xpu" && !lower(gpuName).includes("arc")) row = INTEL_CHECK_PATH;
  const [, , key, label, support_level, detail, docPath] = row;
  return { key, label, support_level, detail, documentation_url: `${COMFY_DOCS_ORIGIN}${docPath}` };
}

const BANDS = (value, ok, warn) => (value === null ? "unknown" : value >= ok ? "ok" : value >= warn ? "warn" : "bad");

export function demoImageReadiness(scan, detectVendor) {
  const r = imageReadinessRequest(scan);
  const vendor = detectVendor(scan) || "";
  const os = demoOs(r.os_name);
  const path = demoPath(os, vendor, r.gpu_name);
  const cpuOnly = !r.unified_memory && /cpu[-_ ]?only/.test(lower(r.gpu_category));
  const unconfirmed = !vendor && !r.gpu_name && r.vram_gb === null;

  const gpuStatus = unconfirmed ? "unknown" : cpuOnly ? "bad" : vendor === "nvidia" ? "ok" : "warn";
  const memoryStatus = r.vram_gb === null ? (r.unified_memory ? "warn" : "unknown") : BANDS(r.vram_gb, 8, 6);
  const storageStatus = BANDS(r.storage_free_gb, 30, 15);
  const driverSignalled = [r.driver_version, r.cuda_version, r.rocm_version, r.kernel_driver].some((value) => value !== null);
  const driverStatus = vendor === "nvidia" && driverSignalled ? "ok" : "warn";

  let memoryDetail;
  if (r.vram_gb !== null) memoryDetail = `${r.vram_gb} Go de VRAM · estimation matérielle`;
  else if (r.unified_memory) memoryDetail = r.ram_gb !== null ? `${r.ram_gb} Go de mémoire unifiée · ce n'est pas une VRAM dédiée` : "Mémoire unifiée détectée · capacité non confirmée · ce n'est pas une VRAM dédiée";
  else memoryDetail = "VRAM non confirmée";
  const checks = [
    { key: "gpu", label: "GPU", status: gpuStatus, detail: r.gpu_name || "GPU non confirmé" },
    { key: "memory", label: r.vram_gb === null && r.unified_memory ? "Mémoire unifiée" : "Mémoire graphique", status: memoryStatus, detail: memoryDetail },
    { key: "storage", label: "Stockage", status: storageStatus, detail: r.storage_free_gb !== null ? `${r.storage_free_gb} Go libres` : "Espace libre non confirmé" },
    { key: "driver", label: "Accélération", status: driverStatus, detail: driverStatus === "ok" ? "Pilote ou API signalé · premier rendu requis" : "Pilote/API non confirmé" },
  ];

  let status = "conditional";
  if (cpuOnly) status = "cpu_only";
  else if (path.support_level === "unknown") status = "unknown";
  else if (memoryStatus === "bad" || storageStatus === "bad") status = "constrained";
  else if (vendor === "nvidia" && memoryStatus === "ok" && storageStatus === "ok" && driverStatus === "ok") status = "ready";

  const texts = {
    ready: ["Prête pour commencer en IA Image", `${r.gpu_name}, ${r.vram_gb} Go de VRAM. La performance reste à mesurer sur un premier rendu.`],
    conditional: ["Compatible sous conditions", `${r.gpu_name || "GPU détecté"}. ${path.detail} Aucun résultat d'image n'est encore mesuré.`],
    constrained: ["Possible, mais la machine est contrainte", "Corrigez les alertes mémoire ou stockage avant de compter sur un usage fluide."],
    cpu_only: ["Mode CPU seulement", "Un test manuel reste possible, mais il serait lent."],
    unknown: ["Diagnostic IA Image incomplet", "Le scan ne confirme pas assez de faits pour choisir un backend."],
  };
  const [headline, summary] = texts[status];
  return {
    schema_version: IMAGE_READINESS_SCHEMA,
    status,
    title: "IA Image",
    headline,
    summary,
    installation_path: path,
    checks,
    next_actions: [{ key: "review_installation_path", label: `Suivre le parcours ${path.label}`, detail: "Lire le guide avant tout téléchargement ou changement du système." }],
    limits: [
      "Ce diagnostic n'installe ni ComfyUI, ni modèle, ni custom node.",
      "Aucune vitesse de génération ni qualité d'image n'a été mesurée.",
      "La mémoire nécessaire varie selon le modèle, la résolution, le batch et les optimisations.",
      "La compatibilité exacte doit être confirmée par un premier rendu local.",
    ],
    installation_available: false,
    benchmark_available: false,
    evidence: {
      source: "browser_fixture_hardware_scan",
      support_ruleset: "comfyui.official_docs.2026-08-08",
      support_checked_on: "2026-08-08",
      image_performance_measured: false,
      compatibility_is_estimate: true,
      raw_files_scanned: false,
      model_download_started: false,
    },
  };
}

const HANDOFF_TEXTS = {
  eligible: ["Téléchargement officiel disponible", "Le préflight local autorise le relais vers ComfyUI Desktop Windows."],
  eligible_with_warning: ["Téléchargement possible avec réserve", "Le relais officiel est disponible, mais les avertissements doivent être lus avant de continuer."],
  review_required: ["Vérification incomplète", "Le scan doit confirmer le stockage et le pilote avant d'ouvrir le téléchargement."],
  blocked: ["Téléchargement bloqué par le préflight", "Libérez de l'espace disque puis relancez le scan avant de continuer."],
  guide_only: ["Guide adapté requis", "Cette configuration ne correspond pas au parcours Desktop Windows NVIDIA borné."],
};

export function demoImageInstallHandoff(scan, detectVendor) {
  const r = imageInstallHandoffRequest(scan);
  const detected = detectVendor(scan) || "";
  const vendor = ["nvidia", "amd", "intel"].includes(detected) ? detected : "unknown";
  const osSupported = lower(r.os_name).includes("windows");
  const gpuSupported = vendor === "nvidia";
  const driverConfirmed = String(r.driver_version ?? "").trim() !== "" || String(r.cuda_version ?? "").trim() !== "";
  const storage = r.storage_free_gb;
  const warnings = [
    "ComfyUI Desktop pour Windows est encore distribué comme version bêta.",
    "Le lien officiel vise la dernière version disponible : Kelvanor ne fige ni la version ni son SHA-256 dans ce palier.",
  ];
  if (storage !== null && storage >= 15 && storage < 30) warnings.push("Moins de 30 Go sont libres : l'application peut tenir, mais les modèles demanderont davantage d'espace.");
  if (r.vram_gb === null) warnings.push("La VRAM dédiée n'est pas confirmée ; aucune fluidité de génération n'est promise.");
  else if (r.vram_gb < 6) warnings.push("Moins de 6 Go de VRAM sont détectés : le parcours peut être très contraint selon le modèle et la résolution.");
  const blockers = [];
  if (!osSupported) blockers.push("Le relais Desktop automatique est réservé à Windows ; utilisez le guide adapté à votre système.");
  if (!gpuSupported) blockers.push("Le relais Desktop Windows n'est proposé qu'avec un GPU NVIDIA confirmé.");
  if (storage === null) blockers.push("L'espace disque libre n'est pas confirmé ; le téléchargement reste bloqué.");
  else if (storage < 15) blockers.push("Il faut au moins 15 Go libres pour préparer ComfyUI Desktop.");
  if (!driverConfirmed) blockers.push("Le pilote NVIDIA/CUDA n'est pas confirmé par le scan courant.");

  let status = "eligible";
  if (!(osSupported && gpuSupported)) status = "guide_only";
  else if (storage !== null && storage < 15) status = "blocked";
  else if (storage === null || !driverConfirmed) status = "review_required";
  else if (warnings.length >= 3) status = "eligible_with_warning";
  const actionAvailable = status.startsWith("eligible");
  const [headline, summary] = HANDOFF_TEXTS[status];
  return {
    schema_version: IMAGE_INSTALL_HANDOFF_SCHEMA,
    status,
    title: "Installation guidée IA Image",
    headline,
    summary,
    action_available: actionAvailable,
    action_label: actionAvailable ? "Ouvrir le téléchargement officiel" : "Téléchargement indisponible",
    source: {
      product: "ComfyUI Desktop Windows",
      publisher: "Comfy Org",
      origin: COMFY_DOWNLOAD_ORIGIN,
      download_url: `${COMFY_DOWNLOAD_ORIGIN}/windows/nsis/x64`,
      documentation_url: `${COMFY_DOCS_ORIGIN}/installation/desktop/windows`,
      release_channel: "beta",
      version_policy: "official_latest_unpinned",
      artifact_sha256_verified_by_kelvanor: false,
      support_ruleset: "comfyui.desktop.windows.official.2026-08-08",
      support_checked_on: "2026-08-08",
    },
    preflight: {
      os_name: r.os_name || "Système non confirmé",
      os_supported: osSupported,
      gpu_name: r.gpu_name || "GPU non confirmé",
      gpu_vendor: vendor,
      gpu_supported: gpuSupported,
      dedicated_vram_gb: r.vram_gb,
      driver_confirmed: driverConfirmed,
      storage_free_gb: storage,
      storage_minimum_gb: 15,
      storage_sufficient: storage !== null && storage >= 15,
      network_required: true,
    },
    warnings,
    blockers,
    boundaries: {
      browser_handoff_only: true,
      user_supplied_url_allowed: false,
      installer_executed_by_kelvanor: false,
      application_install_confirmed: false,
      model_download_started: false,
      custom_node_install_started: false,
      driver_change_started: false,
      personal_files_scanned: false,
    },
  };
}
