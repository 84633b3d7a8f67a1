// @ts-check
// Runtime-and-driver lookups of the hardware doctor: the GPU vendor and
// family, the backend and driver rule the shipped matrix gives for them, and
// what the benchmarks prove. A reported API or a driver version is never
// taken as proof that a model ran on the GPU; only the runtime's own
// allocation report is.
import { refsMatch } from "../machine/context.js";
import { oneDecimalText } from "./doctor-labels.js";
import { TEST_MODEL, effectiveModelMemory, gpuProbe, gpuUnproven, isUnified, lower, ramOf, runtimeFlags, vramOf } from "../machine/scan-facts.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";

function matrixOf(ctx) {
  return isObject(ctx.matrix) ? ctx.matrix : { sources: {}, backends: {}, vendors: {} };
}


export function detectedGpuVendor(scan) {
  const gpu = gpuProbe(scan);
  const vendor = lower(stringOnly(gpu.vendor) || stringOnly(scan?.gpu_vendor));
  const name = lower(stringOnly(gpu.name) || stringOnly(scan?.gpu_name));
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
  const os = lower(`${stringOnly(scan?.os_name)} ${stringOnly(scan?.os_version)}`);
  if (os.includes("windows")) return "windows";
  if (/linux|ubuntu|debian/.test(os)) return "linux";
  if (/macos|darwin/.test(os)) return "macos";
  return "unknown";
}

export function runtimeDriverFamily(scan, matrix, vendor = assessedVendor(scan)) {
  const entry = isObject(matrix.vendors) ? matrix.vendors[vendor] : null;
  if (!isObject(entry) || !Array.isArray(entry.families)) return null;
  const gpu = gpuProbe(scan);
  const haystack = `${lower(stringOnly(gpu.name) || stringOnly(scan?.gpu_name))} ${lower(scan?.cpu_name)}`;
  return entry.families.find((family) => (family.match_contains || []).some((needle) => haystack.includes(needle))) || null;
}

export function gpuDriverLink(vendor, matrix) {
  const entry = isObject(matrix.vendors) ? matrix.vendors[vendor] : null;
  const id = isObject(entry) ? entry.official_driver_source_id : null;
  const source = id && isObject(matrix.sources) ? matrix.sources[id] : null;
  if (!isObject(source) || !stringOnly(source.url)) return null;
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
  const match = /\d+/.exec(stringOnly(gpu.driver_version));
  if (!match) return null;
  const major = Number(match[0]);
  return stringOnly(gpu.source) === "nvidia-smi" || major >= 100 ? major : null;
}

export function runtimeDriverAccelerationExpected(scan, vendor, family) {
  if (gpuUnproven(scan)) return false;
  if (vendor === "nvidia" || vendor === "apple") return true;
  if (vendor === "amd") return isUnified(scan) || (vramOf(scan) ?? 0) > 0 || Boolean(family);
  if (vendor === "intel") return family?.id === "arc";
  return false;
}

function automaticRun(result) {
  return isObject(result) && stringOnly(result.execution_mode) !== "cpu";
}

// Latest automatic and CPU runs of a model: the current benchmark first,
// then the stored history in its order.
export function doctorRuntimeEvidence(ctx, model = TEST_MODEL) {
  const runs = [ctx.benchmark, ...(ctx.history || [])].filter((run) => isObject(run) && refsMatch(run.model, model));
  const auto = runs.find(automaticRun) || null;
  const cpu = runs.find((run) => stringOnly(run.execution_mode) === "cpu") || null;
  const autoOk = auto?.success === true;
  const cpuOk = cpu?.success === true;
  const processor = stringOnly(auto?.runtime_processor);
  let status = "untested";
  if (autoOk && stringOnly(auto.runtime_evidence_source) === "ollama_api_ps" && ["gpu", "hybrid", "cpu"].includes(processor)) status = `${processor}-proven`;
  else if (autoOk) status = "automatic-only";
  else if (cpuOk) status = "cpu-fallback-only";
  const proven = status.endsWith("-proven");
  const autoRate = finiteNumber(auto?.estimated_tokens_per_second) ?? 0;
  const cpuRate = finiteNumber(cpu?.estimated_tokens_per_second) ?? 0;
  const used = auto || cpu;
  return {
    status,
    model,
    processor: proven ? processor : "unknown",
    gpu_offload_percent: proven ? finiteNumber(auto.runtime_gpu_offload_percent) ?? 0 : 0,
    model_size_bytes: finiteNumber(used?.runtime_model_size_bytes) ?? 0,
    vram_bytes: finiteNumber(used?.runtime_vram_bytes) ?? 0,
    source: proven ? "ollama_api_ps" : stringOnly(used?.measurement_source),
    runtime: stringOnly(used?.runtime),
    automatic_tokens_per_second: autoRate,
    cpu_tokens_per_second: cpuRate,
    automatic_success: autoOk,
    cpu_success: cpuOk,
    speedup_vs_cpu: autoOk && cpuOk && cpuRate > 0 ? Math.round((autoRate / cpuRate) * 100) / 100 : 0,
    measured_at_ms: finiteNumber(used?.created_at_ms) ?? 0,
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
    backend: stringOnly(entry.default_backend) || "cpu",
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
    const name = lower(stringOnly(gpu.name) || stringOnly(scan?.gpu_name));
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
    } else if (os === "linux" && stringOnly(gpu.rocm_version)) {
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
  if (backend === "cuda") return stringOnly(gpu.cuda_version);
  if (backend === "rocm") return stringOnly(gpu.rocm_version);
  if (backend === "vulkan") return stringOnly(gpu.vulkan_version);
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
      detail: `${oneDecimalText(evidence.gpu_offload_percent)} % du modèle observés en VRAM via Ollama /api/ps.`,
      tone: "ok",
    };
  }
  if (driverStatus === "below_minimum") {
    return {
      key: "driver_below_minimum",
      label: "Pilote NVIDIA trop ancien pour la règle Ollama",
      detail: `Pilote ${stringOnly(gpu.driver_version)}; seuil documenté ${plan.minimum}+ pour cette matrice.`,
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
      detail: stringOnly(backendInfo.reported_signal_meaning) || plan.note,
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
  const backendInfo = { label: stringOnly(backendEntry.label) || plan.backend.toUpperCase(), reported_signal_meaning: backendEntry.reported_signal_meaning };
  let driverStatus = stringOnly(gpu.driver_version) ? "detected" : "unknown";
  const major = vendor === "nvidia" ? nvidiaDriverMajor(scan) : null;
  if (vendor === "nvidia" && major !== null && major < plan.minimum) driverStatus = "below_minimum";
  const api = apiValue(plan.backend, gpu);
  const accel = runtimeDriverAccelerationExpected(scan, vendor, family);
  const link = gpuDriverLink(vendor, matrix);
  const cpuFallback = evidence.status === "cpu-proven" || evidence.status === "cpu-fallback-only";
  const remediationRecommended =
    Boolean(link) &&
    accel &&
    (driverStatus === "below_minimum" || (!stringOnly(gpu.driver_version) && plan.backend !== "vulkan") || (cpuFallback && plan.tier !== "experimental"));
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
    matrix_schema: stringOnly(matrix.schema),
    matrix_version: stringOnly(matrix.version),
    matrix_updated_at: stringOnly(matrix.updated_at),
    matrix_review_after: stringOnly(matrix.review_after),
    assessed_at: new Date(ctx.nowMs).toISOString(),
    vendor,
    vendor_label: stringOnly(vendorEntry?.label) || (vendor === "unknown" ? "Inconnu" : vendor.toUpperCase()),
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
      opt_in_environment: stringOnly(backendEntry.opt_in_environment) || (plan.backend === "vulkan" ? "OLLAMA_VULKAN=1" : ""),
    },
    driver: {
      status: driverStatus,
      version: stringOnly(gpu.driver_version),
      date: stringOnly(gpu.driver_date),
      provider: stringOnly(gpu.driver_provider),
      kernel_driver: stringOnly(gpu.kernel_driver),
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
      meaning: stringOnly(backendEntry.reported_signal_meaning) || "Signal de plateforme uniquement ; le benchmark reste nécessaire.",
    },
    api_capabilities: {
      cuda: capability(stringOnly(gpu.cuda_version) ? "reported_driver_max" : isVendor("nvidia") ? "not_detected" : "not_applicable", stringOnly(gpu.cuda_version), "cuda"),
      rocm_hip: capability(stringOnly(gpu.rocm_version) ? "runtime_reported" : isVendor("amd") ? "not_detected" : "not_applicable", stringOnly(gpu.rocm_version), "rocm"),
      vulkan: capability(
        stringOnly(gpu.vulkan_version) ? "loader_reported" : isVendor("amd", "intel") ? "not_detected" : "not_applicable",
        stringOnly(gpu.vulkan_version),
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
      vram_confidence: stringOnly(gpu.vram_confidence) || (dedicated !== null ? "scan_reported" : "unknown"),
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
