// The hardware doctor: a score, checks and actions read from the raw probes,
// and the runtime-and-driver assessment measured against the shipped matrix.
// A reported API or a driver version is never taken as proof that a model
// ran on the GPU; only the runtime's own allocation report is.
import { refsMatch } from "./context.js";
import {
  TEST_MODEL,
  boardProbe,
  effectiveModelMemory,
  gpuProbe,
  gpuUnproven,
  hasUsableOllama,
  installOllamaAdvice,
  isObject,
  isUnified,
  lower,
  memoryProbe,
  num,
  ramOf,
  runtimeFlags,
  runtimeSummaryLabel,
  text,
  vramOf,
} from "./scan-facts.js";

const VIDEO_CONTROLLER = "powershell-win32-videocontroller";
const WIN32_LIMIT = "unknown_win32_32bit_limit";

function matrixOf(ctx) {
  return isObject(ctx.matrix) ? ctx.matrix : { sources: {}, backends: {}, vendors: {} };
}

const one = (value) => String(Math.round(value * 10) / 10);

export function detectedGpuVendor(scan) {
  const gpu = gpuProbe(scan);
  const vendor = lower(text(gpu.vendor) || text(scan?.gpu_vendor));
  const name = lower(text(gpu.name) || text(scan?.gpu_name));
  if (vendor.includes("nvidia") || /\b(rtx|gtx|quadro|tesla)\b/.test(name)) return "nvidia";
  if (vendor.includes("amd") || vendor.includes("radeon") || /\bradeon\b|\brx ?\d|\binstinct\b/.test(name)) return "amd";
  if (vendor.includes("intel") || name.includes("intel")) return "intel";
  if (name.includes("apple")) return "apple";
  return "";
}

export function assessedVendor(scan) {
  return detectedGpuVendor(scan) || (gpuUnproven(scan) ? "unknown" : "cpu");
}

export function runtimeDriverOsKey(scan) {
  const os = lower(`${text(scan?.os_name)} ${text(scan?.os_version)}`);
  if (os.includes("windows")) return "windows";
  if (/linux|ubuntu|debian/.test(os)) return "linux";
  if (/macos|darwin/.test(os)) return "macos";
  return "unknown";
}

export function runtimeDriverFamily(scan, matrix, vendor = assessedVendor(scan)) {
  const entry = isObject(matrix.vendors) ? matrix.vendors[vendor] : null;
  if (!isObject(entry) || !Array.isArray(entry.families)) return null;
  const gpu = gpuProbe(scan);
  const haystack = `${lower(text(gpu.name) || text(scan?.gpu_name))} ${lower(scan?.cpu_name)}`;
  return entry.families.find((family) => (family.match_contains || []).some((needle) => haystack.includes(needle))) || null;
}

export function gpuDriverLink(vendor, matrix) {
  const entry = isObject(matrix.vendors) ? matrix.vendors[vendor] : null;
  const id = isObject(entry) ? entry.official_driver_source_id : null;
  const source = id && isObject(matrix.sources) ? matrix.sources[id] : null;
  if (!isObject(source) || !text(source.url)) return null;
  return {
    label: vendor === "intel" ? "Pilote Intel officiel · vérifier OEM" : `Pilote ${entry.label} officiel`,
    url: source.url,
    source_id: id,
    checked_at: source.checked_at,
    automatic_install: false,
    explicit_consent_required: true,
    oem_warning: vendor === "intel",
  };
}

export function nvidiaDriverMajor(scan) {
  const gpu = gpuProbe(scan);
  const match = /\d+/.exec(text(gpu.driver_version));
  if (!match) return null;
  const major = Number(match[0]);
  return text(gpu.source) === "nvidia-smi" || major >= 100 ? major : null;
}

export function runtimeDriverAccelerationExpected(scan, vendor, family) {
  if (gpuUnproven(scan)) return false;
  if (vendor === "nvidia" || vendor === "apple") return true;
  if (vendor === "amd") return isUnified(scan) || (vramOf(scan) ?? 0) > 0 || Boolean(family);
  if (vendor === "intel") return family?.id === "arc";
  return false;
}

function automaticRun(result) {
  return isObject(result) && text(result.execution_mode) !== "cpu";
}

// Latest automatic and CPU runs of a model: the current benchmark first,
// then the stored history in its order.
export function doctorRuntimeEvidence(ctx, model = TEST_MODEL) {
  const runs = [ctx.benchmark, ...(ctx.history || [])].filter((run) => isObject(run) && refsMatch(run.model, model));
  const auto = runs.find(automaticRun) || null;
  const cpu = runs.find((run) => text(run.execution_mode) === "cpu") || null;
  const autoOk = auto?.success === true;
  const cpuOk = cpu?.success === true;
  const processor = text(auto?.runtime_processor);
  let status = "untested";
  if (autoOk && text(auto.runtime_evidence_source) === "ollama_api_ps" && ["gpu", "hybrid", "cpu"].includes(processor)) status = `${processor}-proven`;
  else if (autoOk) status = "automatic-only";
  else if (cpuOk) status = "cpu-fallback-only";
  const proven = status.endsWith("-proven");
  const autoRate = num(auto?.estimated_tokens_per_second) ?? 0;
  const cpuRate = num(cpu?.estimated_tokens_per_second) ?? 0;
  const used = auto || cpu;
  return {
    status,
    model,
    processor: proven ? processor : "unknown",
    gpu_offload_percent: proven ? num(auto.runtime_gpu_offload_percent) ?? 0 : 0,
    model_size_bytes: num(used?.runtime_model_size_bytes) ?? 0,
    vram_bytes: num(used?.runtime_vram_bytes) ?? 0,
    source: proven ? "ollama_api_ps" : text(used?.measurement_source),
    runtime: text(used?.runtime),
    automatic_tokens_per_second: autoRate,
    cpu_tokens_per_second: cpuRate,
    automatic_success: autoOk,
    cpu_success: cpuOk,
    speedup_vs_cpu: autoOk && cpuOk && cpuRate > 0 ? Math.round((autoRate / cpuRate) * 100) / 100 : 0,
    measured_at_ms: num(used?.created_at_ms) ?? 0,
    limitation: proven
      ? "Allocation observée via Ollama /api/ps après le benchmark."
      : autoOk
        ? "Benchmark automatique réussi, mais Ollama /api/ps n'a pas fourni de preuve d'allocation CPU/GPU."
        : "Aucun benchmark automatique réussi : l'accélération n'est pas mesurée.",
  };
}

function backendPlan(vendor, os, family, matrix, scan) {
  const entry = isObject(matrix.vendors) && isObject(matrix.vendors[vendor]) ? matrix.vendors[vendor] : {};
  const rules = isObject(entry.ollama) ? entry.ollama : {};
  const gpu = gpuProbe(scan);
  const plan = {
    backend: text(entry.default_backend) || "cpu",
    tier: vendor === "cpu" ? "stable" : "unknown",
    framework: "not_assessed",
    note: "Compatibilité non déterminée : le benchmark local reste nécessaire.",
    minimum: null,
  };
  if (vendor === "nvidia") {
    plan.backend = "cuda";
    plan.minimum = rules[os]?.minimum_driver_major ?? rules.windows?.minimum_driver_major ?? 531;
    plan.tier = family?.support_tier || rules[os]?.tier || "stable";
    plan.note = family?.note || "CUDA est documenté par Ollama pour les GPU NVIDIA compatibles ; l'offload doit encore être mesuré.";
  } else if (vendor === "amd") {
    const name = lower(text(gpu.name) || text(scan?.gpu_name));
    const stable = rules.windows?.stable_contains || [];
    if (family?.id === "strix_halo") {
      if (os === "linux") Object.assign(plan, { backend: "rocm", tier: "stable_on_listed_hardware" });
      else Object.assign(plan, { backend: "vulkan", tier: "experimental", framework: "supported_subset" });
      plan.note = family.note || plan.note;
    } else if (os === "windows" && stable.some((needle) => name.includes(needle))) {
      Object.assign(plan, {
        backend: "rocm",
        tier: "stable_on_listed_hardware",
        note: "Cette famille apparaît dans la liste ROCm Windows stable d'Ollama ; le benchmark doit confirmer l'offload.",
      });
    } else if (os === "linux" && text(gpu.rocm_version)) {
      Object.assign(plan, {
        backend: "rocm",
        tier: "runtime_detected_hardware_unverified",
        note: "ROCm est détecté, mais la présence du runtime ne prouve ni la liste matérielle Ollama ni l'offload du modèle.",
      });
    } else {
      Object.assign(plan, {
        backend: "vulkan",
        tier: "experimental",
        note: "Vulkan peut étendre le support AMD avec OLLAMA_VULKAN=1, mais ce backend reste expérimental dans Ollama.",
      });
    }
  } else if (vendor === "intel") {
    Object.assign(plan, {
      backend: "vulkan",
      tier: "experimental",
      note: "Ollama classe Vulkan comme expérimental. Le pilote OEM peut être préférable au pilote générique Intel.",
    });
  } else if (vendor === "apple") {
    Object.assign(plan, { backend: "metal", tier: "stable", note: "Metal est le backend stable Ollama sur Apple Silicon." });
  } else if (vendor === "cpu") {
    Object.assign(plan, { backend: "cpu", tier: "stable", note: "Le chemin CPU est valide ; aucune accélération GPU ne doit être inventée." });
  }
  return plan;
}

function apiValue(backend, gpu) {
  if (backend === "cuda") return text(gpu.cuda_version);
  if (backend === "rocm") return text(gpu.rocm_version);
  if (backend === "vulkan") return text(gpu.vulkan_version);
  if (backend === "metal") return "plateforme macOS";
  return "";
}

function verdictFor(vendor, plan, evidence, driverStatus, accel, api, backendInfo, gpu) {
  const gpuUse = evidence.status === "gpu-proven" || evidence.status === "hybrid-proven";
  const cpuFallback = evidence.status === "cpu-proven" || evidence.status === "cpu-fallback-only";
  if (gpuUse) {
    return {
      key: evidence.status,
      label: evidence.status === "gpu-proven" ? "GPU réellement utilisé" : "CPU/GPU réellement utilisés",
      detail: `${one(evidence.gpu_offload_percent)} % du modèle observés en VRAM via Ollama /api/ps.`,
      tone: "ok",
    };
  }
  if (driverStatus === "below_minimum") {
    return {
      key: "driver_below_minimum",
      label: "Pilote NVIDIA trop ancien pour la règle Ollama",
      detail: `Pilote ${text(gpu.driver_version)}; seuil documenté ${plan.minimum}+ pour cette matrice.`,
      tone: "bad",
    };
  }
  if (cpuFallback && accel) {
    const experimental = plan.tier === "experimental";
    return {
      key: "cpu_fallback",
      label: experimental ? "CPU observé · backend GPU expérimental" : "CPU observé malgré un GPU compatible",
      detail: experimental
        ? `${plan.note} Aucun défaut de pilote n'est affirmé sans autre preuve.`
        : "Le modèle fonctionne, mais Ollama n'a pas alloué de VRAM lors de la mesure.",
      tone: "warn",
    };
  }
  if (plan.tier === "legacy_supported") return { key: "legacy_supported", label: "GPU legacy encore pris en charge", detail: plan.note, tone: "warn" };
  if (plan.tier === "experimental") return { key: "experimental_unverified", label: "Backend expérimental · à mesurer", detail: plan.note, tone: "warn" };
  if (api) {
    return {
      key: "api_reported_runtime_unverified",
      label: `${backendInfo.label} signalé · offload non prouvé`,
      detail: text(backendInfo.reported_signal_meaning) || plan.note,
      tone: "neutral",
    };
  }
  if (vendor === "unknown") return { key: "unknown", label: "GPU/runtime inconnus", detail: plan.note, tone: "warn" };
  if (vendor === "cpu") return { key: "cpu_path", label: "Chemin CPU valide", detail: plan.note, tone: "neutral" };
  return { key: "supported_unverified", label: "Support documenté · à mesurer", detail: plan.note, tone: "neutral" };
}

function capability(status, value, ollamaBackend, extra = {}) {
  return { status, value, is_runtime_proof: false, ollama_backend: ollamaBackend, ...extra };
}

export function runtimeDriverIntelligence(ctx, evidence = doctorRuntimeEvidence(ctx)) {
  const scan = ctx.scan;
  const matrix = matrixOf(ctx);
  const gpu = gpuProbe(scan);
  const vendor = assessedVendor(scan);
  const os = runtimeDriverOsKey(scan);
  const family = runtimeDriverFamily(scan, matrix, vendor);
  const plan = backendPlan(vendor, os, family, matrix, scan);
  const vendorEntry = isObject(matrix.vendors) && isObject(matrix.vendors[vendor]) ? matrix.vendors[vendor] : null;
  const backendEntry = isObject(matrix.backends) && isObject(matrix.backends[plan.backend]) ? matrix.backends[plan.backend] : {};
  const backendInfo = { label: text(backendEntry.label) || plan.backend.toUpperCase(), reported_signal_meaning: backendEntry.reported_signal_meaning };
  let driverStatus = text(gpu.driver_version) ? "detected" : "unknown";
  const major = vendor === "nvidia" ? nvidiaDriverMajor(scan) : null;
  if (vendor === "nvidia" && major !== null && major < plan.minimum) driverStatus = "below_minimum";
  const api = apiValue(plan.backend, gpu);
  const accel = runtimeDriverAccelerationExpected(scan, vendor, family);
  const link = gpuDriverLink(vendor, matrix);
  const cpuFallback = evidence.status === "cpu-proven" || evidence.status === "cpu-fallback-only";
  const remediationRecommended =
    Boolean(link) &&
    accel &&
    (driverStatus === "below_minimum" || (!text(gpu.driver_version) && plan.backend !== "vulkan") || (cpuFallback && plan.tier !== "experimental"));
  const verdict = verdictFor(vendor, plan, evidence, driverStatus, accel, api, backendInfo, gpu);
  const unified = isUnified(scan);
  const vram = vramOf(scan) ?? 0;
  const dedicated = !unified && vram > 0 ? vram : null;
  const flags = runtimeFlags(scan);
  const windowsWsl = os === "windows" && flags.wsl;
  const sourceIds = [
    ...(backendEntry.sources || []),
    ...(family?.sources || []),
    vendorEntry?.official_driver_source_id,
    vendorEntry?.oem_warning_source_id,
    windowsWsl ? "microsoft_wsl_gpu" : null,
  ].filter((id, index, all) => id && all.indexOf(id) === index && isObject(matrix.sources?.[id]));
  const isVendor = (...names) => names.includes(vendor);
  return {
    schema: "kelvanor.runtime_driver_intelligence.v1",
    matrix_schema: text(matrix.schema),
    matrix_version: text(matrix.version),
    matrix_updated_at: text(matrix.updated_at),
    matrix_review_after: text(matrix.review_after),
    assessed_at: new Date(ctx.nowMs).toISOString(),
    vendor,
    vendor_label: text(vendorEntry?.label) || (vendor === "unknown" ? "Inconnu" : vendor.toUpperCase()),
    family: family
      ? {
          id: family.id,
          label: family.label,
          support_tier: family.support_tier ?? null,
          compute_capability: family.compute_capability ?? null,
          cuda_toolkit_max: family.cuda_toolkit_max ?? null,
          last_driver_branch: family.last_driver_branch ?? null,
          memory_model: family.memory_model ?? null,
        }
      : null,
    os,
    backend: {
      recommended: plan.backend,
      label: backendInfo.label,
      ollama_support_tier: plan.tier,
      framework_support_tier: plan.framework,
      opt_in_environment: text(backendEntry.opt_in_environment) || (plan.backend === "vulkan" ? "OLLAMA_VULKAN=1" : ""),
    },
    driver: {
      status: driverStatus,
      version: text(gpu.driver_version),
      date: text(gpu.driver_date),
      provider: text(gpu.driver_provider),
      kernel_driver: text(gpu.kernel_driver),
      minimum_major: plan.minimum,
      official_url: link ? link.url : "",
      official_label: link ? link.label : "",
      automatic_install_supported: false,
      explicit_consent_required: true,
      silent_elevation: false,
      oem_warning: vendor === "intel",
      installation_plan: {
        mode: "manual_official_source",
        preflight: [
          "Noter la version actuelle et fermer les charges IA.",
          vendor === "intel"
            ? "Vérifier d'abord si le constructeur du PC fournit un pilote OEM personnalisé."
            : "Confirmer le modèle exact du GPU sur la page constructeur.",
          "Créer un point de restauration ou identifier la procédure de retour arrière du système.",
        ],
        verification: [
          "Télécharger uniquement depuis la source officielle.",
          "Vérifier l'éditeur de la signature du paquet ; utiliser le hash constructeur lorsqu'il est publié.",
          "Relancer le scan puis le même benchmark pour comparer avant/après.",
        ],
        rollback: "Restaurer le pilote précédent via le système ou le gestionnaire de paquets si stabilité ou performances régressent.",
        artifact_url: "",
        artifact_sha256: "",
        elevation_requested_by_kelvanor: false,
      },
    },
    api_signal: {
      key: plan.backend,
      label: backendInfo.label,
      status: api ? "reported" : "not_detected",
      value: api,
      is_runtime_proof: false,
      meaning: text(backendEntry.reported_signal_meaning) || "Signal de plateforme uniquement ; le benchmark reste nécessaire.",
    },
    api_capabilities: {
      cuda: capability(text(gpu.cuda_version) ? "reported_driver_max" : isVendor("nvidia") ? "not_detected" : "not_applicable", text(gpu.cuda_version), "cuda"),
      rocm_hip: capability(text(gpu.rocm_version) ? "runtime_reported" : isVendor("amd") ? "not_detected" : "not_applicable", text(gpu.rocm_version), "rocm"),
      vulkan: capability(
        text(gpu.vulkan_version) ? "loader_reported" : isVendor("amd", "intel") ? "not_detected" : "not_applicable",
        text(gpu.vulkan_version),
        "vulkan",
        { ollama_support_tier: "experimental" },
      ),
      directml: capability(os === "windows" ? "not_probed" : "not_applicable", "", null, {
        note: "DirectML n'est pas utilisé comme backend Ollama dans cette matrice.",
      }),
      metal: capability(vendor === "apple" ? "platform_available" : "not_applicable", vendor === "apple" ? "macOS" : "", "metal"),
    },
    actual_execution: {
      status: evidence.status,
      processor: evidence.processor,
      gpu_offload_percent: evidence.gpu_offload_percent,
      source: evidence.source,
      runtime: evidence.runtime,
      is_proven: evidence.status.endsWith("-proven"),
    },
    memory: {
      model: unified ? "unified" : vram > 0 ? "dedicated" : vendor === "cpu" ? "none" : "unknown",
      dedicated_vram_gb: dedicated,
      shared_system_memory_gb: unified ? ramOf(scan) : null,
      estimated_model_budget_gb: unified ? effectiveModelMemory(scan) : dedicated,
      dedicated_vram_claimed_from_shared_memory: false,
      vram_confidence: text(gpu.vram_confidence) || (dedicated !== null ? "scan_reported" : "unknown"),
      note: unified
        ? "La RAM partagée n'est pas déclarée comme VRAM dédiée ; seul un budget prudent de modèle est estimé."
        : dedicated !== null
          ? "VRAM dédiée issue du scan matériel."
          : "Budget GPU non déterminé.",
    },
    wsl: {
      installed: flags.wsl,
      gpu_bridge: flags.gpuBridge || "unknown",
      gpu_bridge_source: flags.gpuBridgeSource,
      host_driver_required: windowsWsl,
    },
    acceleration_expected: accel,
    verdict,
    remediation: {
      recommended: remediationRecommended,
      kind: remediationRecommended ? "open_official_driver_page" : "none",
      reason: verdict.detail || "Aucune mise à jour pilote n'est imposée sans preuve suffisante.",
      official_url: remediationRecommended ? link.url : "",
      requires_explicit_user_action: true,
      automatic_install_supported: false,
    },
    limitations: [
      "Une API signalée n'est pas une preuve d'exécution GPU.",
      "Le support framework ROCm Windows ne vaut pas automatiquement support stable Ollama.",
      "La mémoire unifiée reste distincte de la VRAM dédiée.",
      "Aucun pilote n'est téléchargé ou installé automatiquement dans Runtime & Driver Intelligence v1.",
    ],
    sources: sourceIds.map((id) => ({ id, ...matrix.sources[id] })),
    driver_link: link,
  };
}

export function vramConfidenceSuffix(scan) {
  const gpu = gpuProbe(scan);
  const source = text(gpu.source);
  if (source === "nvidia-smi") return "mesurés";
  if (isUnified(scan)) return "mémoire unifiée";
  if (text(gpu.vram_confidence) === WIN32_LIMIT) return "non mesurés (limite Win32)";
  if (source === VIDEO_CONTROLLER) return "estimés";
  if (source === "not_detected") return "non mesurés";
  return "à confirmer";
}

export function gpuConfidenceLabel(scan) {
  const gpu = gpuProbe(scan);
  const source = text(gpu.source);
  if (source === "nvidia-smi") return "GPU NVIDIA mesuré par nvidia-smi";
  if (source === VIDEO_CONTROLLER) {
    return text(gpu.vram_confidence) === WIN32_LIMIT ? "GPU détecté par Windows, VRAM inconnue (limite Win32 32 bits)" : "GPU détecté par Windows, VRAM estimée";
  }
  if (source === "not_detected") return "Détection GPU non concluante, état CPU/GPU inconnu";
  return source ? `Source ${source}, à confirmer par benchmark` : "Source GPU inconnue";
}

const CHANNEL_LABELS = {
  multiple_modules_detected: "canal inconnu · plusieurs modules",
  single_module_detected: "canal inconnu · un module",
  dual_channel_estimated: "dual estimé historique · non confirmé",
  multi_channel_estimated: "multi estimé historique · non confirmé",
  single_channel_estimated: "single estimé historique · non confirmé",
};

export function memoryChannelLabel(scan) {
  return CHANNEL_LABELS[text(memoryProbe(scan).channel_mode)] || "canal inconnu";
}

const MEMORY_CONFIDENCE_LABELS = {
  estimated_from_populated_modules: "Canal/fréquence estimés depuis les barrettes détectées",
  module_layout_only: "Barrettes et fréquence détectées, mode canal non confirmé",
  capacity_only: "Capacité RAM seule, canal et fréquence non confirmés",
};

export function memoryConfidenceLabel(scan) {
  const value = text(memoryProbe(scan).confidence);
  if (!value) return "Confiance mémoire inconnue";
  return MEMORY_CONFIDENCE_LABELS[value] || value.replace(/_/g, " ");
}

export function motherboardLabel(scan) {
  const board = boardProbe(scan);
  return [text(board.manufacturer), text(board.product), text(board.version)].filter(Boolean).join(" ") || "carte mère non identifiée";
}

function memoryClock(scan) {
  const memory = memoryProbe(scan);
  return num(memory.configured_clock_mhz) || num(memory.speed_mhz) || null;
}

export function motherboardRamAdvice(scan) {
  const board = boardProbe(scan);
  const memory = memoryProbe(scan);
  const label = motherboardLabel(scan);
  const ram = ramOf(scan) ?? num(memory.total_gb);
  const max = num(board.max_memory_gb);
  const slots = num(board.memory_slots);
  const modules = num(memory.module_count);
  const source = text(board.source);
  if (!source || source === "not_detected") {
    return {
      state: "warn",
      detail: "Carte mère non confirmée : vérifier manuel/QVL avant achat RAM.",
      action: "Vérifier la capacité RAM maximale de la carte mère avant d'acheter.",
      row: "",
    };
  }
  const row = [
    label,
    max !== null ? `max ${max} Go` : "max RAM à confirmer",
    slots !== null ? `${modules ?? "?"}/${slots} slots` : modules !== null ? `${modules} module(s)` : "",
    text(board.bios_version) ? `BIOS ${board.bios_version}` : "",
  ]
    .filter(Boolean)
    .join(" · ");
  if (max !== null && ram !== null && ram >= max) {
    return {
      state: "warn",
      detail: `${label} : RAM actuelle proche du plafond détecté (${ram} Go / ${max} Go).`,
      action: "Ne pas acheter plus de RAM sans vérifier la fiche carte mère.",
      row,
    };
  }
  if (slots !== null && modules !== null && modules >= slots && (max === null || ram === null || ram < max)) {
    return {
      state: "warn",
      detail: `${label} : tous les slots semblent occupés, upgrade RAM = remplacer le kit.`,
      action: "Prévoir un kit RAM complet plutôt qu'une barrette ajoutée.",
      row,
    };
  }
  if (max !== null || slots !== null) {
    const head = max !== null ? `${max} Go max détectés` : "plafond à confirmer";
    return { state: "ok", detail: `${label} : ${head}${slots !== null ? `, ${slots} slot(s)` : ""}.`, action: "", row };
  }
  return { state: "warn", detail: `${label} détectée, mais plafond RAM non confirmé.`, action: "Vérifier manuel/QVL avant upgrade RAM.", row };
}

const DRIVER_CHECK_LABELS = { nvidia: "NVIDIA/CUDA", amd: "AMD runtime", intel: "Intel/Vulkan" };
const TIER_POINTS = { stable: 10, legacy_supported: 6, experimental: 2 };

export function hardwareDoctorAnalysis(ctx) {
  const scan = ctx.scan;
  const gpu = gpuProbe(scan);
  const memory = memoryProbe(scan);
  const evidence = doctorRuntimeEvidence(ctx);
  const intelligence = runtimeDriverIntelligence(ctx, evidence);
  const checks = [];
  const actions = [];
  let score = 35;
  const add = (label, state, detail, points, action) => {
    checks.push({ label, state, detail });
    score += points;
    if (action && !actions.includes(action)) actions.push(action);
  };
  const vram = vramOf(scan) ?? num(gpu.vram_gb);
  const ram = ramOf(scan);
  const ramText = `${ram ?? 0} Go`;
  const unproven = gpuUnproven(scan);
  const suffix = vramConfidenceSuffix(scan);
  const vendor = intelligence.vendor;

  if (isUnified(scan)) {
    const effective = `${effectiveModelMemory(scan)} Go`;
    if ((ram ?? 0) >= 64) {
      add(
        "Mémoire unifiée",
        "ok",
        `${ramText} partagés · enveloppe utile estimée ${effective} pour modèles quantifiés.`,
        18,
        vendor === "amd" ? "Benchmarker le runtime AMD/ROCm/Vulkan avant de comparer à une RTX CUDA." : "",
      );
    } else {
      add("Mémoire unifiée", "warn", `${ramText} partagés : utilisable, mais marge limitée pour gros modèles.`, 8, "Tester un modèle léger puis valider le backend GPU/CPU.");
    }
  } else if (unproven) {
    add(
      "VRAM",
      "warn",
      "GPU et VRAM non déterminés : le scan ne conclut pas que la machine est CPU-only.",
      0,
      "Vérifier le pilote GPU puis relancer l'analyse avant toute recommandation d'achat.",
    );
  } else {
    const v = vram ?? 0;
    const head = `${v} Go ${suffix}`;
    if (v >= 24) add("VRAM", "ok", `${head} : gros modèles quantifiés et contexte confortable.`, 22);
    else if (v >= 16) add("VRAM", "ok", `${head} : très bon palier 7B-14B, certains 32B à valider.`, 18);
    else if (v >= 12) add("VRAM", "ok", `${head} : ticket sérieux pour 7B/8B et plusieurs 14B quantifiés.`, 14);
    else if (v >= 8) add("VRAM", "warn", `${head} : utile, mais il faut rester sur petits modèles ou quantization agressive.`, 8, "Tester un 7B/8B avant tout achat.");
    else {
      add(
        "VRAM",
        "bad",
        v > 0 ? `${head} : limite pour gros LLM.` : "Aucune VRAM dédiée fiable détectée.",
        1,
        "Commencer par qwen3:0.6b ou CPU/RAM, puis envisager 12-16 Go VRAM.",
      );
    }
  }

  const r = ram ?? 0;
  if (r >= 64) add("RAM", "ok", `${ramText} : bon niveau RAG, multitâche, offload CPU.`, 12);
  else if (r >= 32) add("RAM", "ok", `${ramText} : suffisant pour tarvelo local et modèles courants.`, 9);
  else if (r >= 16) add("RAM", "warn", `${ramText} : utilisable, mais attention aux gros contextes.`, 5, "Fermer les apps lourdes pendant les benchmarks.");
  else add("RAM", "bad", `${ramText} : faible pour IA locale confortable.`, 1, "Viser 32 Go RAM si le PC le permet.");

  const mode = text(memory.channel_mode);
  const clock = memoryClock(scan);
  const clockText = clock ? ` · ${clock} MT/s` : "";
  const memorySource = text(memory.source);
  if (mode === "multiple_modules_detected") {
    add("Canal mémoire", "warn", `${num(memory.module_count) ?? "?"} barrettes détectées${clockText}, mais le mode single/dual/quad n'est pas exposé par le système.`, 0);
  } else if (mode === "single_module_detected") {
    add(
      "Canal mémoire",
      "warn",
      `Une barrette détectée${clockText} ; le mode canal reste à confirmer.`,
      0,
      "Vérifier le mode canal dans le BIOS ou un outil constructeur avant d'acheter de la RAM.",
    );
  } else if (mode.includes("channel_estimated")) {
    add("Canal mémoire", "warn", `${memoryChannelLabel(scan)} : ancienne estimation conservée, pas une mesure matérielle.`, 0);
  } else if (memorySource && memorySource !== "not_detected") {
    add("Canal mémoire", "warn", "Canal non confirmé par le système.", 0);
  }

  const verdict = intelligence.verdict;
  const tier = intelligence.backend.ollama_support_tier;
  let driverPoints = TIER_POINTS[tier] ?? 0;
  if (verdict.tone === "ok") driverPoints = 16;
  else if (verdict.key === "driver_below_minimum") driverPoints = -8;
  let driverAction = "";
  if (intelligence.remediation.recommended) driverAction = `${intelligence.driver_link?.label || "Pilote officiel"} : ouvrir la page constructeur, puis relancer le benchmark.`;
  else if (tier === "experimental") driverAction = `${intelligence.backend.label} est expérimental dans Ollama : mesurer avant toute conclusion ou achat.`;
  else if (unproven) driverAction = "Relancer l'analyse après vérification du pilote ; l'état GPU reste inconnu.";
  add(
    DRIVER_CHECK_LABELS[vendor] || "Pilote/runtime GPU",
    verdict.tone === "bad" || verdict.tone === "ok" ? verdict.tone : "warn",
    `${verdict.label} · ${verdict.detail}`,
    driverPoints,
    driverAction,
  );
  if (intelligence.family?.id === "pascal") {
    add("GTX/Pascal", "warn", "CUDA toolkit 12.x maximum · dernière branche pilote R580 selon NVIDIA ; ne pas conseiller CUDA 13.", -1);
  }

  const temperature = num(gpu.temperature_c);
  if (temperature !== null && temperature >= 84) {
    add("Thermique au scan", "warn", `${one(temperature)} °C instantanés : risque à confirmer sous charge longue.`, -8, "Surveiller température/ventilation avant un gros modèle.");
  } else if (temperature !== null && temperature > 0) {
    add("Thermique au scan", "ok", `${one(temperature)} °C instantanés : aucun signal critique au moment de la mesure.`, 8);
  }
  const draw = num(gpu.power_draw_w);
  const limit = num(gpu.power_limit_w);
  if (draw > 0 && limit > 0) {
    const powerText = `${one(draw)} W / ${one(limit)} W`;
    if (draw / limit >= 0.92) add("Puissance", "warn", `${powerText} : faible marge.`, -4, "Éviter de lancer plusieurs gros tests en parallèle.");
    else add("Puissance", "ok", `${powerText} : marge disponible.`, 5);
  }
  const widthCur = num(gpu.pcie_link_width_current);
  const widthMax = num(gpu.pcie_link_width_max);
  if (widthCur !== null && widthMax !== null) {
    const genCur = num(gpu.pcie_link_gen_current);
    const genMax = num(gpu.pcie_link_gen_max);
    const gen = genCur !== null ? ` Gen${genCur}${genMax !== null ? `/${genMax}` : ""}` : "";
    const link = `x${widthCur}/x${widthMax}${gen}`;
    if (widthCur < widthMax) add("PCIe", "warn", `${link} : lien réduit détecté.`, -4, "Vérifier slot PCIe, BIOS ou économie d'énergie si les perfs sont basses.");
    else add("PCIe", "ok", `${link} : lien cohérent.`, 5);
  }
  const rebar = text(gpu.rebar_status);
  if (rebar === "enabled") add("Resizable BAR", "ok", "Activé selon nvidia-smi.", 3);
  else if (rebar === "disabled") {
    add(
      "Resizable BAR",
      "warn",
      "Désactivé selon nvidia-smi ; le gain dépend du GPU et du runtime.",
      -1,
      "Vérifier ReBAR dans le BIOS seulement si la carte mère et le GPU le supportent.",
    );
  } else if (rebar === "reported_unconfirmed") add("Resizable BAR", "warn", "Section détectée, état non confirmé : aucune conclusion automatique.", 0);

  const usable = hasUsableOllama(scan);
  if (usable) add("Runtime IA", "ok", `${runtimeSummaryLabel(scan)} prêt.`, 10);
  else add("Runtime IA", "bad", "Ollama non prêt pour lancer un modèle.", -8, `${installOllamaAdvice(scan)}.`);

  const offload = one(evidence.gpu_offload_percent);
  if (evidence.status === "gpu-proven") add("Offload Ollama", "ok", `${offload} % du modèle observés en VRAM via /api/ps.`, 8);
  else if (evidence.status === "hybrid-proven") {
    add("Offload Ollama", "warn", `${offload} % en VRAM : exécution hybride CPU/GPU mesurée.`, 4, "Réduire modèle ou contexte si tu veux augmenter l'offload GPU.");
  } else if (evidence.status === "cpu-proven" && (vramOf(scan) ?? 0) > 0) {
    add(
      "Offload Ollama",
      "bad",
      "0 % en VRAM : Ollama a exécuté le modèle sur CPU malgré le GPU détecté.",
      -8,
      "Vérifier pilote et runtime GPU, puis relancer le benchmark automatique.",
    );
  } else if (evidence.status === "automatic-only") add("Offload Ollama", "warn", "Benchmark réussi, allocation GPU non prouvée par /api/ps.", 1);
  else if (usable) add("Offload Ollama", "warn", "Non mesuré : lancer le benchmark léger pour distinguer CPU, hybride et GPU.", 0);

  if (evidence.speedup_vs_cpu > 0) {
    const good = evidence.speedup_vs_cpu >= 1.2;
    add(
      "Gain automatique/CPU",
      good ? "ok" : "warn",
      `x${evidence.speedup_vs_cpu.toFixed(2)} sur le même modèle (${evidence.automatic_tokens_per_second.toFixed(1)} vs ${evidence.cpu_tokens_per_second.toFixed(1)} tok/s).`,
      good ? 4 : 0,
    );
  }

  const flags = runtimeFlags(scan);
  if (flags.wslOllamaReady) add("WSL", "ok", "Ollama WSL prêt pour workflows Linux.", 4);
  else if (flags.wsl) add("WSL", "warn", "WSL détecté, Ollama WSL à préparer si besoin.", 1);
  else if (!usable && !actions.includes("Optionnel : installer WSL pour workflows Linux.")) actions.push("Optionnel : installer WSL pour workflows Linux.");
  if (flags.wsl) {
    if (flags.gpuBridge === "available") add("Pont GPU WSL", "ok", "/dev/dxg exposé par WSL ; l'offload reste à prouver dans Ollama.", 2);
    else if (flags.gpuBridge === "missing") {
      add(
        "Pont GPU WSL",
        "warn",
        "WSL répond, mais /dev/dxg n'est pas exposé dans la distribution testée.",
        -2,
        "Mettre WSL et le pilote hôte à jour avant de conclure sur le GPU dans WSL.",
      );
    } else add("Pont GPU WSL", "warn", "État /dev/dxg non mesuré ; aucun accès GPU WSL n'est affirmé.", 0);
  }

  const advice = motherboardRamAdvice(scan);
  const boardSource = text(boardProbe(scan).source);
  if (boardSource && boardSource !== "not_detected") add("Carte mère/RAM", advice.state, advice.detail, advice.state === "ok" ? 4 : -1, advice.action);
  else if (r >= 16) add("Carte mère/RAM", "warn", advice.detail, 0, advice.action);

  const cuda = text(gpu.cuda_version);
  const cudaMajor = /^\s*(\d+)/.exec(cuda);
  if (cudaMajor && Number(cudaMajor[1]) < 12) {
    add("CUDA", "warn", `CUDA driver max ${cuda} : compatible selon runtime, mais à surveiller.`, -2, "Mettre à jour le driver NVIDIA si un modèle échoue côté GPU.");
  }

  const final = Math.max(0, Math.min(100, Math.round(score)));
  const [headline, summary] =
    final >= 85
      ? ["Machine mature", "Le matériel expose assez de signaux pour recommander, tester et comparer proprement."]
      : final >= 70
        ? ["Base solide", "La machine est exploitable, avec quelques points à vérifier selon les gros modèles."]
        : final >= 50
          ? ["À cadrer", "Le diagnostic peut fonctionner, mais il faut valider par benchmark court avant d'acheter."]
          : ["Mode prudent", "Kelvanor doit privilégier les petits modèles et les recommandations prudentes."];
  let confidence = "estimated";
  if (evidence.status.endsWith("-proven") && text(gpu.source) === "nvidia-smi") confidence = "measured";
  else if (evidence.automatic_success || (text(gpu.source) && !unproven)) confidence = "mixed";
  return { score: final, headline, summary, confidence, checks, actions: actions.slice(0, 4), evidence, intelligence, advice };
}

function numberOrZero(value) {
  return num(value) ?? 0;
}

export function hardwareDoctorSnapshot(ctx) {
  const scan = ctx.scan;
  if (!isObject(scan) || !text(scan.machine_key) || !text(scan.cpu_name) || !text(scan.gpu_name) || ramOf(scan) === null) return null;
  const analysis = hardwareDoctorAnalysis(ctx);
  const gpu = gpuProbe(scan);
  const memory = memoryProbe(scan);
  const board = boardProbe(scan);
  const clock = memoryClock(scan);
  const flags = runtimeFlags(scan);
  const strings = (keys) => Object.fromEntries(keys.map((key) => [key, text(gpu[key])]));
  const numbers = (keys) => Object.fromEntries(keys.map((key) => [key, numberOrZero(gpu[key])]));
  return {
    schema: "kelvanor.hardware_doctor.v2",
    measured_at: new Date(ctx.nowMs).toISOString(),
    score: analysis.score,
    headline: analysis.headline,
    summary: analysis.summary,
    source: text(gpu.source) || "scan système",
    confidence: analysis.confidence,
    checks: analysis.checks,
    actions: analysis.actions,
    ram: {
      total_gb: ramOf(scan) ?? num(memory.total_gb) ?? 0,
      module_count: numberOrZero(memory.module_count),
      memory_type: text(memory.memory_type),
      channel_mode: memoryChannelLabel(scan),
      configured_clock_mhz: numberOrZero(memory.configured_clock_mhz),
      speed_mhz: numberOrZero(memory.speed_mhz),
      effective_clock_label: clock ? `${clock} MT/s` : "fréquence non confirmée",
      confidence: memoryConfidenceLabel(scan),
      source: text(memory.source) || "scan système",
    },
    gpu: {
      unified_memory: isUnified(scan),
      effective_model_memory_gb: effectiveModelMemory(scan),
      confidence: gpuConfidenceLabel(scan),
      source: text(gpu.source),
      vram_confidence: text(gpu.vram_confidence) || "unknown",
      ...strings(["driver_version", "cuda_version", "rocm_version"]),
      memory_used_mb: numberOrZero(gpu.memory_used_mb),
      performance_state: text(gpu.performance_state),
      rebar_status: text(gpu.rebar_status) || "unknown",
      driver_url: analysis.intelligence.driver.official_url,
      driver_label: analysis.intelligence.driver.official_label,
      ...strings(["driver_date", "driver_provider", "kernel_driver", "pnp_device_id", "vulkan_version"]),
      ...numbers(["temperature_c", "utilization_percent", "power_draw_w", "power_limit_w"]),
      ...numbers(["pcie_link_width_current", "pcie_link_width_max", "pcie_link_gen_current", "pcie_link_gen_max"]),
    },
    runtime: {
      ollama: runtimeSummaryLabel(scan),
      wsl: flags.wslOllamaReady ? "Ollama WSL prêt" : flags.wsl ? "WSL détecté" : "non détecté",
      evidence: analysis.evidence,
      driver_intelligence: analysis.intelligence,
    },
    motherboard: {
      label: text(board.source) && text(board.source) !== "not_detected" ? motherboardLabel(scan) : "",
      manufacturer: text(board.manufacturer),
      product: text(board.product),
      version: text(board.version),
      bios_version: text(board.bios_version),
      max_memory_gb: numberOrZero(board.max_memory_gb),
      memory_slots: numberOrZero(board.memory_slots),
      source: text(board.source),
      advice: analysis.advice.detail,
    },
  };
}

export function hardwareDoctorSummaryLines(snapshot) {
  if (!snapshot) return ["Hardware Doctor: scan requis."];
  const { ram, gpu, runtime, motherboard } = snapshot;
  const lines = [`Hardware Doctor 2.0: ${snapshot.score}/100 - ${snapshot.headline} - confiance ${snapshot.confidence}`];
  lines.push(`RAM: ${ram.total_gb} Go - ${ram.memory_type || "type inconnu"} - ${ram.module_count || "?"} module(s) - ${ram.channel_mode} - ${ram.effective_clock_label}`);
  const gpuParts = [`GPU: ${gpu.confidence}`];
  if (gpu.unified_memory) gpuParts.push(`budget unifié ${gpu.effective_model_memory_gb} Go`);
  if (gpu.driver_version) gpuParts.push(`driver ${gpu.driver_version}`);
  if (gpu.cuda_version) gpuParts.push(`CUDA driver max ${gpu.cuda_version}`);
  if (gpu.rocm_version) gpuParts.push(`ROCm ${gpu.rocm_version}`);
  if (gpu.vulkan_version) gpuParts.push(`Vulkan ${gpu.vulkan_version}`);
  lines.push(gpuParts.join(" - "));
  if (motherboard.label) lines.push(`Carte mère: ${motherboard.label} - ${motherboard.advice}`);
  lines.push(`Runtime: ${runtime.ollama}${runtime.wsl !== "non détecté" ? ` - WSL ${runtime.wsl}` : ""}`);
  const intel = runtime.driver_intelligence;
  if (intel) {
    lines.push(
      `Runtime & Driver Intelligence ${intel.matrix_version}: ${intel.verdict.label} - backend ${intel.backend.label} (${intel.backend.ollama_support_tier})`,
    );
  }
  if (runtime.evidence.status.endsWith("-proven")) {
    lines.push(`Offload Ollama: ${runtime.evidence.processor} - ${runtime.evidence.gpu_offload_percent} % GPU - preuve ${runtime.evidence.source}`);
  }
  if (gpu.rebar_status && gpu.rebar_status !== "unknown") lines.push(`ReBAR: ${gpu.rebar_status}`);
  if (gpu.temperature_c) lines.push(`Thermique: ${gpu.temperature_c} °C`);
  if (gpu.pcie_link_width_current || gpu.pcie_link_width_max) lines.push(`PCIe: x${gpu.pcie_link_width_current}/x${gpu.pcie_link_width_max}`);
  if (snapshot.actions.length) lines.push(`Action doctor: ${snapshot.actions[0]}`);
  return lines;
}
