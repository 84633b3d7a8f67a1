// @ts-check
// The upgrade digital twin: simulates one purchase scenario on the scanned
// machine and decides blocked / no_buy / candidate / measure_first. It never
// changes the machine; every document it writes says it is a simulation.
import { refsMatch } from "../machine/context.js";
import { motherboardLabel } from "../doctor/doctor-labels.js";
import { detectedGpuVendor } from "../doctor/doctor-runtime.js";
import { TEST_MODEL, boardProbe, cutChars, gpuDisplayLabel, gpuProbe, isUnified, lower, memoryProbe, runtimeFlags } from "../machine/scan-facts.js";
import { blockedEntries, modelTitle, upgradeEntries, verdictOf } from "../verdict/verdict.js";
import { finiteNumber, isObject, stringOnly, typedNumber } from "../shell/values.js";
import { confidenceLabel } from "../shell/confidence-text.js";

export const UPGRADE_DIGITAL_TWIN_PROTOCOL = "kelvanor.upgrade_digital_twin.v1";
export const UPGRADE_DIGITAL_TWIN_STORE_KEY = "kelvanor.localTarvelo.upgradeDigitalTwin.v1";
export const UPGRADE_SIM_TARGET_KEY = "kelvanor.localTarvelo.upgradeSimTarget.v1";
export const MAX_UPGRADE_DIGITAL_TWIN_SCENARIOS = 20;
const CATALOG_DATE = "2026-07-11";

const gpuTarget = (key, label, vram, min, max, requirements, sourceUrl) => ({
  key,
  label,
  vram_gb: vram,
  cost_eur: { min, max },
  requirements,
  provenance:
    key === "current"
      ? "scan_local"
      : `Fiche constructeur NVIDIA ${label} et catalogue Kelvanor du ${CATALOG_DATE}.`,
  source_url: sourceUrl,
});

export const DIGITAL_TWIN_GPU_TARGETS = Object.freeze({
  current: gpuTarget("current", "GPU actuel", 0, 0, 0, {}, ""),
  rtx3060_12gb: gpuTarget(
    "rtx3060_12gb",
    "RTX 3060 12 Go",
    12,
    180,
    350,
    { system_power_w: 550, gpu_power_w: 170, pcie_generation: 4 },
    "https://www.nvidia.com/fr-fr/geforce/graphics-cards/30-series/rtx-3060-3060ti/",
  ),
  rtx4060ti_16gb: gpuTarget(
    "rtx4060ti_16gb",
    "RTX 4060 Ti 16 Go",
    16,
    390,
    520,
    { system_power_w: 550, gpu_power_w: 165, pcie_generation: 4 },
    "https://www.nvidia.com/fr-fr/geforce/graphics-cards/40-series/rtx-4060-4060ti/",
  ),
  rtx3090_24gb: gpuTarget(
    "rtx3090_24gb",
    "RTX 3090 24 Go",
    24,
    650,
    950,
    { system_power_w: 750, gpu_power_w: 350, pcie_generation: 4, reference_length_mm: 313, reference_slots: 3 },
    "https://www.nvidia.com/fr-fr/geforce/graphics-cards/30-series/rtx-3090-3090ti/",
  ),
});

const RAM_COSTS = { 32: [60, 130], 64: [130, 260], 128: [260, 600] };
const STORAGE_COSTS = { 1000: [60, 110], 2000: [100, 180] };

export const PRICE_METADATA = Object.freeze({
  currency: "EUR",
  basis: "internal_editorial_range",
  as_of: CATALOG_DATE,
  source: "Estimation interne Kelvanor France ; prix non temps réel",
  is_live: false,
});

export const UPGRADE_SIM_TARGETS = Object.freeze({
  auto: { label: "Auto", text: "Upgrade prioritaire proposé par Kelvanor." },
  vram12: { label: "12 Go VRAM", text: "Palier entrée sérieuse : 7B/8B confortables, quelques 14B quantifiés.", vram_gb: 12, gpu_target: "rtx3060_12gb" },
  vram16: { label: "16 Go VRAM", text: "Palier confortable : 14B plus sereins, image IA et contexte plus large.", vram_gb: 16, gpu_target: "rtx4060ti_16gb" },
  vram24: { label: "24 Go VRAM", text: "Gros palier local : 32B quantifiés, gros contextes et plus de marge.", vram_gb: 24, gpu_target: "rtx3090_24gb" },
  ram64: { label: "64 Go RAM", text: "Palier RAG, multitâche, offload CPU et gros contextes.", ram_gb: 64 },
});

export const DEFAULT_TWIN_SETTINGS = Object.freeze({
  name: "Upgrade à étudier",
  gpu_target: "current",
  ram_target_gb: 0,
  storage_add_gb: 0,
  planned_psu_w: 0,
  psu_purchase_required: false,
  case_clearance_mm: 0,
  candidate_gpu_length_mm: 0,
  airflow: "unknown",
  cooling_purchase_required: false,
});

function wholeNumber(value, max) {
  const n = typeof value === "string" ? typedNumber(value).value : value;
  if (typeof n !== "number" || !Number.isFinite(n)) return 0;
  return Math.min(max, Math.max(0, Math.round(n)));
}

// The scenario's typed numbers, with what each field takes: a value out of
// range is brought within it, text that is no number is refused.
export const TWIN_NUMBER_FIELDS = Object.freeze([
  ["planned_psu_w", "Alimentation prévue (W) : un nombre de watts, ou vide."],
  ["case_clearance_mm", "Place dans le boîtier (mm) : un nombre de millimètres, ou vide."],
  ["candidate_gpu_length_mm", "Longueur du GPU (mm) : un nombre de millimètres, ou vide."],
]);

// For each typed number of `raw` (the fields' texts), [key, problem], the
// problem "" when the field can be read.
export function twinNumberProblems(raw) {
  const input = isObject(raw) ? raw : {};
  return TWIN_NUMBER_FIELDS.map(([key, word]) => [key, typedNumber(input[key]).valid ? "" : word]);
}

function choice(value, allowed, fallback) {
  const n = typeof value === "string" && value.trim() !== "" && typeof allowed[0] === "number" ? Number(value) : value;
  return allowed.includes(n) ? n : fallback;
}

export function normalizeTwinSettings(raw) {
  const input = isObject(raw) ? raw : {};
  const name = cutChars(stringOnly(input.name).trim(), 64);
  return {
    name: name || DEFAULT_TWIN_SETTINGS.name,
    gpu_target: Object.hasOwn(DIGITAL_TWIN_GPU_TARGETS, input.gpu_target) ? input.gpu_target : "current",
    ram_target_gb: choice(input.ram_target_gb, [0, 32, 64, 128], 0),
    storage_add_gb: choice(input.storage_add_gb, [0, 1000, 2000], 0),
    planned_psu_w: wholeNumber(input.planned_psu_w, 2000),
    psu_purchase_required: input.psu_purchase_required === true,
    case_clearance_mm: wholeNumber(input.case_clearance_mm, 1000),
    candidate_gpu_length_mm: wholeNumber(input.candidate_gpu_length_mm, 1000),
    airflow: choice(input.airflow, ["unknown", "standard", "high"], "unknown"),
    cooling_purchase_required: input.cooling_purchase_required === true,
  };
}

const PLACEHOLDER_TYPES = new Set(["unknown", "other", "n/a", "not specified", "to be filled by o.e.m."]);

export function twinMachineSnapshot(scan) {
  const memory = memoryProbe(scan);
  const board = boardProbe(scan);
  const gpu = gpuProbe(scan);
  const flags = runtimeFlags(scan);
  const type = stringOnly(memory.memory_type).trim();
  const n = (value) => finiteNumber(value);
  return {
    machine_key: stringOnly(scan.machine_key),
    name: stringOnly(scan.name) || "Machine non scannée",
    os: [stringOnly(scan.os_name), stringOnly(scan.os_version)].filter(Boolean).join(" "),
    unified_memory: isUnified(scan),
    ram: {
      total_gb: n(scan.ram_gb) ?? n(memory.total_gb),
      type: type && !PLACEHOLDER_TYPES.has(type.toLowerCase()) ? type : null,
      module_count: n(memory.module_count),
      motherboard_slots: n(board.memory_slots),
      motherboard_max_gb: n(board.max_memory_gb),
      channel_mode: stringOnly(memory.channel_mode) || "unknown",
      configured_clock_mhz: n(memory.configured_clock_mhz) ?? n(memory.speed_mhz),
      source: stringOnly(memory.source) || "not_detected",
    },
    motherboard: {
      label: motherboardLabel(scan),
      manufacturer: stringOnly(board.manufacturer),
      product: stringOnly(board.product),
      bios_version: stringOnly(board.bios_version),
      source: stringOnly(board.source),
    },
    gpu: {
      name: stringOnly(scan.gpu_name) || stringOnly(gpu.name) || gpuDisplayLabel(scan),
      vendor: detectedGpuVendor(scan) || stringOnly(scan.gpu_vendor),
      vram_gb: n(scan.vram_gb),
      driver_version: stringOnly(gpu.driver_version),
      pcie_width_current: n(gpu.pcie_link_width_current),
      pcie_width_max: n(gpu.pcie_link_width_max),
      pcie_generation_current: n(gpu.pcie_link_gen_current),
      pcie_generation_max: n(gpu.pcie_link_gen_max),
      power_limit_w: n(gpu.power_limit_w),
      temperature_c: n(gpu.temperature_c),
      source: stringOnly(gpu.source),
    },
    storage_free_gb: n(scan.storage_free_gb),
    runtime: { ollama: flags.native, ollama_wsl: flags.wslOllama, rocm_version: stringOnly(gpu.rocm_version), cuda_driver_max: stringOnly(gpu.cuda_version) },
  };
}

const check = (key, label, status, detail, source = "scan_local") => ({ key, label, status, detail, source });

function ramChecks(current, settings) {
  const ram = current.ram;
  const target = settings.ram_target_gb;
  const checks = [];
  if (ram.total_gb === null) {
    checks.push(check("ram_baseline", "RAM actuelle", "unknown", "La capacité RAM actuelle n'est pas exposée ; aucun gain avant/après ne peut être calculé."));
  }
  if (ram.motherboard_max_gb !== null && target > ram.motherboard_max_gb) {
    checks.push(check("ram_capacity", "Capacité RAM", "blocked", `${target} Go dépassent le plafond détecté de ${ram.motherboard_max_gb} Go.`));
  } else if (ram.motherboard_max_gb === null) {
    checks.push(check("ram_capacity", "Capacité RAM", "unknown", "Plafond carte mère non exposé : manuel constructeur/QVL requis."));
  } else {
    checks.push(check("ram_capacity", "Capacité RAM", "confirmed", `${target} Go restent sous le plafond détecté de ${ram.motherboard_max_gb} Go.`));
  }
  if (ram.type) {
    checks.push(check("ram_type", "Type RAM", "probable", `${ram.type} détectée ; le type correspond, mais fréquence, kit et QVL restent à vérifier.`));
  } else {
    checks.push(check("ram_type", "Type RAM", "unknown", "Type DDR non exposé : ne pas acheter avant vérification du manuel ou de la référence des barrettes."));
  }
  const slots = ram.motherboard_slots;
  const modules = ram.module_count;
  if (slots !== null && modules === null) {
    checks.push(check("ram_slots", "Slots RAM", "unknown", `${slots} slots carte mère détectés, mais le nombre de barrettes installées n'est pas exposé.`));
  } else if (slots !== null && modules >= slots) {
    checks.push(check("ram_slots", "Slots RAM", "probable", `${modules}/${slots} slots occupés : prévoir le remplacement du kit complet.`));
  } else if (slots !== null) {
    checks.push(check("ram_slots", "Slots RAM", "probable", `${modules}/${slots} slots détectés ; appairage et QVL restent à vérifier.`));
  } else {
    checks.push(check("ram_slots", "Slots RAM", "unknown", "Nombre de slots non confirmé."));
  }
  return checks;
}

function gpuChecks(current, settings, target, memoryKnown) {
  const checks = [];
  const req = target.requirements;
  if (!memoryKnown) {
    checks.push(
      check(
        "gpu_baseline",
        "VRAM actuelle",
        "unknown",
        current.unified_memory
          ? "La mémoire unifiée n'est pas une VRAM GPU directement comparable ; aucun downgrade ni modèle nouvellement débloqué ne sera affirmé."
          : "La mémoire modèle actuelle n'est pas exposée ; aucun modèle nouvellement débloqué ne sera affirmé.",
      ),
    );
  }
  const width = current.gpu.pcie_width_max ?? current.gpu.pcie_width_current;
  if (width !== null && width >= 8) {
    const gen = current.gpu.pcie_generation_max ?? current.gpu.pcie_generation_current;
    checks.push(
      check(
        "pcie",
        "Slot PCIe",
        "probable",
        `Lien x${width}${gen !== null ? ` Gen ${gen}` : ""} détecté ; compatibilité électrique "probable", performances/BIOS à confirmer.`,
      ),
    );
  } else {
    checks.push(check("pcie", "Slot PCIe", "unknown", "Largeur du slot PCIe principal non confirmée par le système."));
  }
  const needed = req.system_power_w;
  const psu = settings.planned_psu_w;
  if (!psu) {
    checks.push(check("psu", "Alimentation", "unknown", `${needed} W recommandés pour la cible ; puissance et qualité de l'alimentation actuelle inconnues.`, "catalog"));
  } else if (psu < needed) {
    checks.push(check("psu", "Alimentation", "blocked", `${psu} W déclarés, sous les ${needed} W recommandés.`, "user_declared"));
  } else {
    checks.push(check("psu", "Alimentation", "probable", `${psu} W déclarés pour ${needed} W recommandés ; qualité, rails et âge restent à contrôler.`, "user_declared"));
  }
  checks.push(check("power_connectors", "Connecteurs GPU", "unknown", "Les connecteurs varient selon la carte exacte et ne sont pas détectables par l'OS.", "catalog"));
  const declared = settings.candidate_gpu_length_mm;
  const length = declared || req.reference_length_mm || 0;
  const clearance = settings.case_clearance_mm;
  if (clearance && length) {
    const tail = declared ? "déclarés pour la carte choisie" : "sur le modèle de référence";
    checks.push(
      check(
        "case_clearance",
        "Place dans le boîtier",
        clearance >= length ? "probable" : "blocked",
        `${clearance} mm disponibles pour ${length} mm ${tail}.`,
        declared ? "user_declared" : "catalog",
      ),
    );
  } else {
    checks.push(check("case_clearance", "Place dans le boîtier", "unknown", "Mesurer le boîtier et relever la longueur du modèle exact avant achat.", "user_declared"));
  }
  const gpuPower = req.gpu_power_w;
  if (settings.airflow === "high") {
    checks.push(check("cooling", "Refroidissement", "probable", "Bon flux d'air déclaré ; températures à revalider après montage.", "user_declared"));
  } else if (settings.airflow === "standard" && gpuPower && gpuPower <= 200) {
    checks.push(check("cooling", "Refroidissement", "probable", "Flux standard déclaré, cohérent avec cette enveloppe GPU ; contrôle thermique requis.", "user_declared"));
  } else {
    checks.push(check("cooling", "Refroidissement", "unknown", `${gpuPower ?? "?"} W GPU : flux d'air et dégagement thermique à confirmer.`, "catalog"));
  }
  checks.push(
    check(
      "driver",
      "Pilote et runtime",
      "unknown",
      "La compatibilité du pilote cible n'est pas prouvée : installer le pilote officiel puis vérifier l'offload avec un benchmark Kelvanor.",
      "catalog",
    ),
  );
  return checks;
}

function component(kind, label, min, max, provenance) {
  return { component: kind, label, cost_eur: { min, max }, provenance, ...PRICE_METADATA };
}

const DECISION_LABELS = {
  blocked: "Scénario bloqué",
  no_buy: "N'achetez rien pour l'instant",
  candidate: "Scénario utile à vérifier",
  measure_first: "Mesurez avant d'acheter",
};

export const CHECK_STATUS_LABELS = { confirmed: "confirmé", probable: "probable", unknown: "inconnu", blocked: "bloqué", not_applicable: "conservé" };

function testModelBenchmarked(ctx) {
  return [ctx.benchmark, ...(ctx.history || [])].some((run) => isObject(run) && run.success === true && refsMatch(run.model, TEST_MODEL));
}

export function buildUpgradeDigitalTwin(ctx, rawSettings) {
  const scan = ctx.scan;
  if (!isObject(scan) || !stringOnly(scan.machine_key)) return null;
  const settings = normalizeTwinSettings(rawSettings);
  const target = DIGITAL_TWIN_GPU_TARGETS[settings.gpu_target];
  const current = twinMachineSnapshot(scan);
  const currentVram = current.gpu.vram_gb;
  const memoryKnown = !current.unified_memory && currentVram !== null;
  const currentRam = current.ram.total_gb;
  const ramTarget = settings.ram_target_gb;
  const ramChanges = ramTarget > 0 && (currentRam === null || ramTarget > currentRam);
  const gpuChanges = settings.gpu_target !== "current";
  const storageChanges = settings.storage_add_gb > 0;
  const targetVram = gpuChanges ? target.vram_gb : currentVram;
  const changed = [ramChanges && "ram", gpuChanges && "gpu", storageChanges && "storage"].filter(Boolean);
  const targetMachine = {
    ram_gb: ramTarget > 0 ? (currentRam !== null ? Math.max(currentRam, ramTarget) : ramTarget) : currentRam,
    vram_gb: targetVram,
    storage_free_gb: current.storage_free_gb !== null ? current.storage_free_gb + settings.storage_add_gb : null,
    storage_added_gb: settings.storage_add_gb,
    gpu: gpuChanges ? target.label : current.gpu.name,
    planned_psu_w: settings.planned_psu_w,
    airflow: settings.airflow,
    gpu_profile: target,
    changed_components: changed,
  };

  const checks = [];
  if (ramChanges) checks.push(...ramChecks(current, settings));
  else checks.push(check("ram", "RAM", "not_applicable", "RAM conservée."));
  if (gpuChanges) checks.push(...gpuChecks(current, settings, target, memoryKnown));
  else checks.push(check("gpu", "GPU", "not_applicable", "GPU conservé."));
  if (storageChanges) {
    if (current.storage_free_gb === null) {
      checks.push(check("storage_baseline", "Stockage libre actuel", "unknown", "Le stockage libre actuel n'est pas exposé ; seule la capacité ajoutée est connue."));
    }
    checks.push(
      check(
        "storage_interface",
        "Interface SSD",
        "unknown",
        "Le système ne confirme pas le slot M.2 libre, sa génération ni les lignes partagées ; manuel carte mère requis.",
      ),
    );
  } else checks.push(check("storage", "Stockage", "not_applicable", "Stockage conservé."));

  const verdict = verdictOf(ctx.compatibility);
  const reachable = memoryKnown
    ? blockedEntries(verdict)
        .filter((entry) => {
          const need = finiteNumber(isObject(entry) ? entry.vram_q4 : null);
          return need !== null && need > currentVram && need <= (targetVram ?? 0);
        })
        .slice(0, 8)
        .map((entry) => ({ title: modelTitle(entry), vram_q4: entry.vram_q4 }))
    : [];

  const components = [];
  const catalogLine = `Catalogue Kelvanor du ${CATALOG_DATE}, fourchette indicative.`;
  if (gpuChanges) components.push(component("gpu", target.label, target.cost_eur.min, target.cost_eur.max, target.provenance));
  if (ramChanges) {
    const [min, max] = RAM_COSTS[ramTarget];
    components.push(component("ram", `${ramTarget} Go ${current.ram.type || "RAM"}`, min, max, catalogLine));
  }
  if (storageChanges) {
    const [min, max] = STORAGE_COSTS[settings.storage_add_gb];
    components.push(component("storage", `SSD ${settings.storage_add_gb / 1000} To`, min, max, catalogLine));
  }
  if (settings.psu_purchase_required && gpuChanges) {
    const power = settings.planned_psu_w || target.requirements.system_power_w;
    const big = power >= 850;
    components.push(component("psu", power ? `Alimentation ${power} W` : "Alimentation à dimensionner", big ? 130 : 80, big ? 240 : 170, catalogLine));
  }
  if (settings.cooling_purchase_required) {
    const label = settings.airflow === "high" ? "Boîtier / refroidissement bon flux d'air" : "Boîtier / refroidissement à choisir";
    components.push(component("cooling", label, 80, 250, catalogLine));
  }
  const cost = components.reduce((sum, item) => ({ min: sum.min + item.cost_eur.min, max: sum.max + item.cost_eur.max }), { min: 0, max: 0 });

  const statuses = checks.map((item) => item.status);
  const count = (status) => statuses.filter((value) => value === status).length;
  const benchmarked = testModelBenchmarked(ctx);
  const downgrade = gpuChanges && memoryKnown && currentVram > 0 && target.vram_gb < currentVram;
  let decision = "measure_first";
  if (count("blocked")) decision = "blocked";
  else if (
    downgrade ||
    (benchmarked && memoryKnown && currentRam !== null && changed.length === 0) ||
    (benchmarked &&
      memoryKnown &&
      changed.length > 0 &&
      reachable.length === 0 &&
      (targetVram ?? 0) <= currentVram &&
      !ramChanges &&
      !storageChanges)
  ) {
    decision = "no_buy";
  } else if (reachable.length || ramChanges || storageChanges) decision = "candidate";
  const rationale = {
    blocked: "Corriger les contraintes bloquantes avant toute commande.",
    no_buy: downgrade
      ? "La cible réduit une capacité GPU mesurée et ne constitue pas un upgrade utile."
      : "La machine et la preuve locale ne montrent aucun nouveau palier utile dans ce scénario.",
    candidate: "Le scénario apporte une capacité identifiable, mais les inconnues physiques doivent être levées.",
    measure_first: "Le bénéfice n'est pas encore démontré par les données disponibles.",
  }[decision];

  const status = count("blocked") ? "blocked" : count("unknown") ? "unknown" : count("probable") ? "probable" : "compatible";
  const doubtful = count("unknown") + count("probable");
  const confidence = doubtful === 0 ? "high" : doubtful <= 2 ? "mixed" : "low";
  const statement = {
    blocked: "Au moins une contrainte bloque ce scénario avec les données fournies.",
    unknown: "Aucun achat ne doit être déclenché avant vérification des inconnues physiques.",
    probable: "Les contraintes renseignées sont plausibles, mais les contrôles probables et la QVL doivent être vérifiés avant achat.",
    compatible: "Les contraintes renseignées sont cohérentes ; montage et benchmark restent nécessaires.",
  }[status];

  const uses = [];
  if (gpuChanges && targetVram >= 12) uses.push("7B/8B confortables et plusieurs 14B quantifiés");
  if (gpuChanges && targetVram >= 16) uses.push("image locale, 14B plus sereins et contexte plus large");
  if (gpuChanges && targetVram >= 24) uses.push("32B quantifiés et davantage de marge d'offload GPU");
  if (ramChanges && targetMachine.ram_gb >= 64) uses.push("RAG, Sarvolen/Obsidian et multitâche plus lourd");
  if (ramChanges && targetMachine.ram_gb >= 128) uses.push("offload CPU et gros contextes à valider par benchmark");
  if (storageChanges && ((targetMachine.storage_free_gb ?? 0) >= 500 || settings.storage_add_gb >= 1000)) {
    uses.push("bibliothèque de modèles et datasets plus large");
  }
  const targetPower = gpuChanges ? target.requirements.gpu_power_w : null;
  const currentLimit = current.gpu.power_limit_w;
  const release = isObject(ctx.release) ? ctx.release : {};
  const manifest = isObject(ctx.manifest) ? ctx.manifest : {};
  return {
    schema: UPGRADE_DIGITAL_TWIN_PROTOCOL,
    scenario_version: "1.0.0",
    generated_at: new Date(ctx.nowMs).toISOString(),
    simulation_only: true,
    local_only: true,
    physical_field_proof: false,
    binding: {
      machine_key: current.machine_key,
      app_version: stringOnly(release.version),
      build_id: stringOnly(release.build_id),
      source_commit: stringOnly(release.source_commit),
      upgrade_catalog_version: stringOnly(verdict.upgrade_catalog_version) || stringOnly(manifest.upgrade_catalog_version),
    },
    draft: settings,
    current,
    target: targetMachine,
    compatibility: {
      status,
      confidence,
      checks,
      unknown_count: count("unknown"),
      probable_count: count("probable"),
      blocked_count: count("blocked"),
      statement,
    },
    impact: {
      newly_reachable_models: reachable,
      unlocked_uses: uses,
      estimated_gpu_power_w: targetPower ?? currentLimit ?? 0,
      estimated_power_delta_w: targetPower !== null && currentLimit !== null ? targetPower - currentLimit : null,
      cost_eur: cost,
      cost_components: components,
      cost_is_live: false,
      cost_metadata: PRICE_METADATA,
    },
    decision: { key: decision, label: DECISION_LABELS[decision], rationale },
    provenance: [
      { kind: "measured", source: "scan_local", fields: ["ram.total_gb", "gpu.vram_gb", "gpu.pcie_width_max", "storage_free_gb", "motherboard"] },
      { kind: "catalog", source: target.provenance, source_url: target.source_url, fields: ["target.gpu_profile", "requirements"] },
      { kind: "user_declared", source: "controls", fields: ["planned_psu_w", "case_clearance_mm", "candidate_gpu_length_mm", "airflow"] },
      { kind: "estimated", source: `Catalogue Kelvanor du ${CATALOG_DATE}`, fields: ["impact.cost_eur", "impact.cost_components"] },
    ],
  };
}

// Settings a shortcut puts into the controls; "auto" restores the defaults.
/**
 * @param {string} key
 * @param {Record<string, any>} [settings]
 */
export function shortcutSettings(key, settings = DEFAULT_TWIN_SETTINGS) {
  const shortcut = UPGRADE_SIM_TARGETS[key];
  if (!shortcut || key === "auto") return { ...DEFAULT_TWIN_SETTINGS };
  if (shortcut.gpu_target) return normalizeTwinSettings({ ...settings, gpu_target: shortcut.gpu_target });
  return normalizeTwinSettings({ ...settings, ram_target_gb: shortcut.ram_gb });
}

export function activeShortcut(settings) {
  const normalized = normalizeTwinSettings(settings);
  for (const key of ["vram12", "vram16", "vram24"]) if (normalized.gpu_target === UPGRADE_SIM_TARGETS[key].gpu_target) return key;
  if (normalized.ram_target_gb === 64) return "ram64";
  const untouched = Object.keys(DEFAULT_TWIN_SETTINGS).every(
    (field) => ["name", "case_clearance_mm", "candidate_gpu_length_mm"].includes(field) || normalized[field] === DEFAULT_TWIN_SETTINGS[field],
  );
  return untouched ? "auto" : "";
}

export function emptyTwinStore() {
  return { schema: UPGRADE_DIGITAL_TWIN_PROTOCOL, scenarios: [], active_by_machine: {} };
}

export function parseTwinStore(raw) {
  try {
    const value = typeof raw === "string" ? JSON.parse(raw) : raw;
    if (!isObject(value) || value.schema !== UPGRADE_DIGITAL_TWIN_PROTOCOL) return emptyTwinStore();
    return {
      schema: UPGRADE_DIGITAL_TWIN_PROTOCOL,
      scenarios: Array.isArray(value.scenarios) ? value.scenarios.filter(isObject) : [],
      active_by_machine: isObject(value.active_by_machine) ? value.active_by_machine : {},
    };
  } catch {
    return emptyTwinStore();
  }
}

export function storeWithScenario(store, run, nowMs) {
  const id = `twin-${nowMs}-${store.scenarios.length + 1}`;
  const scenario = { id, saved_at: new Date(nowMs).toISOString(), binding: run.binding, result: run };
  return {
    schema: UPGRADE_DIGITAL_TWIN_PROTOCOL,
    scenarios: [scenario, ...store.scenarios].slice(0, MAX_UPGRADE_DIGITAL_TWIN_SCENARIOS),
    active_by_machine: { ...store.active_by_machine, [run.binding.machine_key]: id },
  };
}

export function machineScenarios(store, machineKey) {
  return store.scenarios.filter((scenario) => isObject(scenario.binding) && scenario.binding.machine_key === machineKey);
}

export function activeScenario(store, machineKey) {
  const id = store.active_by_machine[machineKey];
  return machineScenarios(store, machineKey).find((scenario) => scenario.id === id) || null;
}

export function previousScenario(store, machineKey) {
  const id = store.active_by_machine[machineKey];
  return machineScenarios(store, machineKey).find((scenario) => scenario.id !== id) || null;
}

export function safeFileKey(value) {
  return stringOnly(value).replace(/[^A-Za-z0-9_-]/g, "-");
}

export function twinExportDocument(run, store, machineKey, nowMs) {
  const history = machineScenarios(store, machineKey);
  return {
    schema: UPGRADE_DIGITAL_TWIN_PROTOCOL,
    exported_at: new Date(nowMs).toISOString(),
    local_only: true,
    simulation_only: true,
    physical_field_proof: false,
    active: run,
    history,
    comparison: history.map((scenario) => {
      const result = isObject(scenario.result) ? scenario.result : {};
      return {
        id: scenario.id,
        scenario_name: stringOnly(result.draft?.name),
        decision: stringOnly(result.decision?.key) || "not_calculated",
        compatibility: stringOnly(result.compatibility?.status),
        confidence: stringOnly(result.compatibility?.confidence),
        gpu: stringOnly(result.target?.gpu),
        vram_gb: result.target?.vram_gb ?? null,
        ram_gb: result.target?.ram_gb ?? null,
        cost_eur: result.impact?.cost_eur ?? null,
        cost: { ...(result.impact?.cost_eur || {}), ...PRICE_METADATA },
        physical_field_proof: false,
      };
    }),
  };
}

const unknownGb = (value) => (finiteNumber(value) === null ? "inconnu" : `${value} Go`);

export function twinMarkdown(run) {
  const lines = ["## Upgrade Digital Twin", ""];
  if (!run) return [...lines, "- Aucun scénario calculé."].join("\n");
  const { current, target, compatibility, impact, decision } = run;
  lines.push(
    `- Scénario: ${run.draft.name}`,
    `- Machine: ${current.name} (${current.machine_key})`,
    `- Décision: ${decision.label} (${decision.key}) - ${decision.rationale}`,
    `- Compatibilité: ${compatibility.status} · confiance ${confidenceLabel(compatibility.confidence)}`,
    "- Portée: simulation locale, aucune preuve terrain physique et aucun achat automatique.",
    `- GPU: ${current.gpu.name} -> ${target.gpu}`,
    `- VRAM utile: ${unknownGb(current.gpu.vram_gb)} -> ${unknownGb(target.vram_gb)}`,
    `- RAM: ${unknownGb(current.ram.total_gb)} -> ${unknownGb(target.ram_gb)}`,
    `- Stockage libre: ${unknownGb(current.storage_free_gb)} -> ${unknownGb(target.storage_free_gb)}`,
    `- Coût indicatif: ${impact.cost_eur.min}-${impact.cost_eur.max} EUR`,
    `- Source prix: ${PRICE_METADATA.source} (${PRICE_METADATA.as_of})`,
    "",
    "### Contrôles",
    "",
    ...compatibility.checks.map((item) => `- ${item.label} (${CHECK_STATUS_LABELS[item.status]}): ${item.detail}`),
    "",
    "### Modèles et usages potentiels",
    "",
    ...(impact.newly_reachable_models.length ? impact.newly_reachable_models.map((model) => `- ${model.title}`) : ["- Aucun nouveau modèle proche prouvé."]),
    ...impact.unlocked_uses.map((use) => `- ${use}`),
    "",
    "### Provenance et limites",
    "",
    ...run.provenance.map((item) => `- ${item.kind}: ${item.source}`),
    "- Simulation locale uniquement ; vérifier physiquement alimentation, connecteurs, dimensions et slots avant achat.",
  );
  return lines.join("\n");
}

export function twinCopySummary(run) {
  return [
    "# Impact upgrade Kelvanor",
    "",
    `- Scénario: ${run.draft.name}`,
    `- Décision: ${run.decision.label}`,
    `- Compatibilité: ${run.compatibility.status} · confiance ${confidenceLabel(run.compatibility.confidence)}`,
    `- Cible: ${run.target.gpu} · ${unknownGb(run.target.vram_gb)} VRAM · ${unknownGb(run.target.ram_gb)} RAM`,
    `- Budget indicatif: ${run.impact.cost_eur.min}-${run.impact.cost_eur.max} EUR`,
    "- Simulation locale uniquement ; vérifier physiquement alimentation, connecteurs, dimensions et slots avant achat.",
  ].join("\n");
}

// The older single-upgrade view read by reports: the shortcut target, else
// the verdict's first object upgrade, raised by its effects and its name.
export function currentUpgradeImpact(ctx, shortcutKey = "auto") {
  const scan = ctx.scan;
  const shortcut = UPGRADE_SIM_TARGETS[shortcutKey];
  const upgrade = shortcut && shortcutKey !== "auto" ? shortcut : upgradeEntries(verdictOf(ctx.compatibility)).find(isObject) || null;
  const currentVram = finiteNumber(scan?.vram_gb);
  const currentRam = finiteNumber(scan?.ram_gb);
  let vram = currentVram;
  let ram = currentRam;
  let storage = finiteNumber(scan?.storage_free_gb);
  if (upgrade) {
    const effects = isObject(upgrade.effects) ? upgrade.effects : {};
    const raise = (value, next) => (finiteNumber(next) !== null && next > (value ?? 0) ? next : value);
    vram = raise(vram, effects.vram_gb ?? upgrade.vram_gb);
    ram = raise(ram, effects.ram_gb ?? upgrade.ram_gb);
    storage = raise(storage, effects.storage_free_gb);
    const name = lower(`${stringOnly(upgrade.name)} ${stringOnly(upgrade.label)}`);
    if (/3060|12 go|12gb/.test(name)) vram = raise(vram, 12);
    if (/4060|4070|16 go|16gb/.test(name)) vram = raise(vram, 16);
    if (/3090|4090|24 go|24gb/.test(name)) vram = raise(vram, 24);
    if (/32 go|32gb/.test(name)) ram = raise(ram, 32);
    if (/64 go|64gb/.test(name)) ram = raise(ram, 64);
    if (/ssd|nvme/.test(name)) storage = raise(storage, 500);
  }
  const unlocked = blockedEntries(verdictOf(ctx.compatibility))
    .filter((entry) => {
      const need = finiteNumber(isObject(entry) ? entry.vram_q4 : null);
      return need !== null && need > (currentVram ?? 0) && need <= (vram ?? 0);
    })
    .slice(0, 5)
    .map((entry) => ({ title: modelTitle(entry) }));
  return { upgrade, current_vram_gb: currentVram, next_vram_gb: vram, current_ram_gb: currentRam, next_ram_gb: ram, storage_free_gb: storage, unlocked };
}
