// @ts-check
// The hardware doctor's score: checks and actions read from the raw probes
// and the runtime-and-driver assessment, and the snapshot and summary lines
// built from them. Each threshold ladder is a table tried from the top: the
// first row whose `min` the value reaches gives the check.
import { frenchFigure, frenchNumber } from "../shell/numbers.js";
import {
  gpuConfidenceLabel,
  memoryChannelLabel,
  memoryClock,
  memoryConfidenceLabel,
  motherboardLabel,
  motherboardRamAdvice,
  oneDecimalText as one,
  vramConfidenceSuffix,
} from "./doctor-labels.js";
import { doctorRuntimeEvidence, runtimeDriverIntelligence } from "./doctor-runtime.js";
import { boardProbe, effectiveModelMemory, gpuProbe, gpuUnproven, hasUsableOllama, installOllamaAdvice, isUnified, memoryProbe, nativeSystemName, ramOf, runtimeFlags, runtimeSummaryLabel, vramOf } from "../machine/scan-facts.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";
import { confidenceLabel } from "../shell/confidence-text.js";

// "{value}" in a row's text stands for the measured value as the check shows it.
const VRAM_LADDER = [
  { min: 24, state: "ok", text: "{value} : gros modèles quantifiés et contexte confortable.", points: 22, action: "" },
  { min: 16, state: "ok", text: "{value} : très bon palier 7B-14B, certains 32B à valider.", points: 18, action: "" },
  { min: 12, state: "ok", text: "{value} : ticket sérieux pour 7B/8B et plusieurs 14B quantifiés.", points: 14, action: "" },
  {
    min: 8,
    state: "warn",
    text: "{value} : utile, mais il faut rester sur petits modèles ou quantization agressive.",
    points: 8,
    action: "Tester un 7B/8B avant tout achat.",
  },
  // Number.MIN_VALUE is the smallest positive number: any VRAM at all.
  {
    min: Number.MIN_VALUE,
    state: "bad",
    text: "{value} : limite pour gros LLM.",
    points: 1,
    action: "Commencer par qwen3:0.6b ou CPU/RAM, puis envisager 12-16 Go VRAM.",
  },
  {
    min: -Infinity,
    state: "bad",
    text: "Aucune VRAM dédiée fiable détectée.",
    points: 1,
    action: "Commencer par qwen3:0.6b ou CPU/RAM, puis envisager 12-16 Go VRAM.",
  },
];

const RAM_LADDER = [
  { min: 64, state: "ok", text: "{value} : bon niveau RAG, multitâche, offload CPU.", points: 12, action: "" },
  { min: 32, state: "ok", text: "{value} : suffisant pour tarvelo local et modèles courants.", points: 9, action: "" },
  {
    min: 16,
    state: "warn",
    text: "{value} : utilisable, mais attention aux gros contextes.",
    points: 5,
    action: "Fermer les apps lourdes pendant les benchmarks.",
  },
  { min: -Infinity, state: "bad", text: "{value} : faible pour IA locale confortable.", points: 1, action: "Viser 32 Go RAM si le PC le permet." },
];

// A reading of 0 °C or below is no reading: no row.
const TEMPERATURE_LADDER = [
  {
    min: 84,
    state: "warn",
    text: "{value} °C instantanés : risque à confirmer sous charge longue.",
    points: -8,
    action: "Surveiller température/ventilation avant un gros modèle.",
  },
  { min: Number.MIN_VALUE, state: "ok", text: "{value} °C instantanés : aucun signal critique au moment de la mesure.", points: 8, action: "" },
];

// Power draw over the board's limit.
const POWER_LADDER = [
  { min: 0.92, state: "warn", text: "{value} : faible marge.", points: -4, action: "Éviter de lancer plusieurs gros tests en parallèle." },
  { min: -Infinity, state: "ok", text: "{value} : marge disponible.", points: 5, action: "" },
];

// Automatic run speed over the CPU run's on the same model.
const SPEEDUP_LADDER = [
  { min: 1.2, state: "ok", text: "{value}", points: 4, action: "" },
  { min: -Infinity, state: "warn", text: "{value}", points: 0, action: "" },
];

const HEADLINE_LADDER = [
  { min: 85, text: "Machine mature", summary: "Le matériel expose assez de signaux pour recommander, tester et comparer proprement." },
  { min: 70, text: "Base solide", summary: "La machine est exploitable, avec quelques points à vérifier selon les gros modèles." },
  { min: 50, text: "À cadrer", summary: "Le diagnostic peut fonctionner, mais il faut valider par benchmark court avant d'acheter." },
  { min: -Infinity, text: "Mode prudent", summary: "Kelvanor doit privilégier les petits modèles et les recommandations prudentes." },
];

function ladderRow(ladder, value) {
  return ladder.find((row) => value >= row.min) || null;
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
  const addRow = (label, row, value) => {
    if (row) add(label, row.state, row.text.replace("{value}", () => value), row.points, row.action);
  };
  const vram = vramOf(scan) ?? finiteNumber(gpu.vram_gb);
  const ram = ramOf(scan);
  const ramText = `${frenchFigure(ram ?? 0)} Go`;
  const unproven = gpuUnproven(scan);
  const suffix = vramConfidenceSuffix(scan);
  const vendor = intelligence.vendor;

  if (isUnified(scan)) {
    const effective = `${frenchFigure(effectiveModelMemory(scan))} Go`;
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
    addRow("VRAM", ladderRow(VRAM_LADDER, v), `${frenchFigure(v)} Go ${suffix}`);
  }

  const r = ram ?? 0;
  addRow("RAM", ladderRow(RAM_LADDER, r), ramText);

  const mode = stringOnly(memory.channel_mode);
  const clock = memoryClock(scan);
  const clockText = clock ? ` · ${clock} MT/s` : "";
  const memorySource = stringOnly(memory.source);
  if (mode === "multiple_modules_detected") {
    add("Canal mémoire", "warn", `${finiteNumber(memory.module_count) ?? "?"} barrettes détectées${clockText}, mais le mode single/dual/quad n'est pas exposé par le système.`, 0);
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

  const temperature = finiteNumber(gpu.temperature_c);
  if (temperature !== null) addRow("Thermique au scan", ladderRow(TEMPERATURE_LADDER, temperature), one(temperature));
  const draw = finiteNumber(gpu.power_draw_w);
  const limit = finiteNumber(gpu.power_limit_w);
  if (draw > 0 && limit > 0) addRow("Puissance", ladderRow(POWER_LADDER, draw / limit), `${one(draw)} W / ${one(limit)} W`);
  const widthCur = finiteNumber(gpu.pcie_link_width_current);
  const widthMax = finiteNumber(gpu.pcie_link_width_max);
  if (widthCur !== null && widthMax !== null) {
    const genCur = finiteNumber(gpu.pcie_link_gen_current);
    const genMax = finiteNumber(gpu.pcie_link_gen_max);
    const gen = genCur !== null ? ` Gen${genCur}${genMax !== null ? `/${genMax}` : ""}` : "";
    const link = `x${widthCur}/x${widthMax}${gen}`;
    if (widthCur < widthMax) add("PCIe", "warn", `${link} : lien réduit détecté.`, -4, "Vérifier slot PCIe, BIOS ou économie d'énergie si les perfs sont basses.");
    else add("PCIe", "ok", `${link} : lien cohérent.`, 5);
  }
  const rebar = stringOnly(gpu.rebar_status);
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
  if (evidence.status === "gpu-proven") add("Offload Ollama", "ok", `${frenchFigure(offload)} % du modèle observés en VRAM via /api/ps.`, 8);
  else if (evidence.status === "hybrid-proven") {
    add("Offload Ollama", "warn", `${frenchFigure(offload)} % en VRAM : exécution hybride CPU/GPU mesurée.`, 4, "Réduire modèle ou contexte si tu veux augmenter l'offload GPU.");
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
    const rates = `${frenchNumber(evidence.automatic_tokens_per_second, 1)} vs ${frenchNumber(evidence.cpu_tokens_per_second, 1)} tok/s`;
    addRow("Gain automatique/CPU", ladderRow(SPEEDUP_LADDER, evidence.speedup_vs_cpu), `x${frenchNumber(evidence.speedup_vs_cpu, 2)} sur le même modèle (${rates}).`);
  }

  const flags = runtimeFlags(scan);
  if (flags.wslOllamaReady) add("WSL", "ok", "Ollama WSL prêt pour workflows Linux.", 4);
  else if (flags.wsl) add("WSL", "warn", "WSL détecté, Ollama WSL à préparer si besoin.", 1);
  else if (!usable && nativeSystemName(scan) !== "Linux" && !actions.includes("Optionnel : installer WSL pour workflows Linux.")) {
    // WSL is a Windows feature: a Linux machine is never told to install it.
    actions.push("Optionnel : installer WSL pour workflows Linux.");
  }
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
  const boardSource = stringOnly(boardProbe(scan).source);
  if (boardSource && boardSource !== "not_detected") add("Carte mère/RAM", advice.state, advice.detail, advice.state === "ok" ? 4 : -1, advice.action);
  else if (r >= 16) add("Carte mère/RAM", "warn", advice.detail, 0, advice.action);

  const cuda = stringOnly(gpu.cuda_version);
  const cudaMajor = /^\s*(\d+)/.exec(cuda);
  if (cudaMajor && Number(cudaMajor[1]) < 12) {
    add("CUDA", "warn", `CUDA driver max ${cuda} : compatible selon runtime, mais à surveiller.`, -2, "Mettre à jour le driver NVIDIA si un modèle échoue côté GPU.");
  }

  const final = Math.max(0, Math.min(100, Math.round(score)));
  const { text: headline, summary } = ladderRow(HEADLINE_LADDER, final);
  let confidence = "estimated";
  if (evidence.status.endsWith("-proven") && stringOnly(gpu.source) === "nvidia-smi") confidence = "measured";
  else if (evidence.automatic_success || (stringOnly(gpu.source) && !unproven)) confidence = "mixed";
  return { score: final, headline, summary, confidence, checks, actions: actions.slice(0, 4), evidence, intelligence, advice };
}

function numberOrZero(value) {
  return finiteNumber(value) ?? 0;
}

// Reports and exports hold the doctor's document for a scan that names its
// machine, processor and memory: the same document the panel draws, so the
// score reads the same everywhere. A machine whose GPU the scan could not
// name (a server, a processor-only machine) is diagnosed like any other; the
// analysis says what it could not conclude.
export function doctorSnapshotComplete(scan) {
  return isObject(scan) && Boolean(stringOnly(scan.machine_key) && stringOnly(scan.cpu_name)) && ramOf(scan) !== null;
}

export function hardwareDoctorSnapshot(ctx) {
  return doctorSnapshotComplete(ctx.scan) ? hardwareDoctorDocument(ctx) : null;
}

// The doctor's document for any scan: the panel draws it even when the scan
// could not name the GPU, since the analysis has its own answer for that.
export function hardwareDoctorDocument(ctx) {
  const scan = ctx.scan;
  const analysis = hardwareDoctorAnalysis(ctx);
  const gpu = gpuProbe(scan);
  const memory = memoryProbe(scan);
  const board = boardProbe(scan);
  const clock = memoryClock(scan);
  const flags = runtimeFlags(scan);
  const strings = (keys) => Object.fromEntries(keys.map((key) => [key, stringOnly(gpu[key])]));
  const numbers = (keys) => Object.fromEntries(keys.map((key) => [key, numberOrZero(gpu[key])]));
  return {
    schema: "kelvanor.hardware_doctor.v2",
    measured_at: new Date(ctx.nowMs).toISOString(),
    score: analysis.score,
    headline: analysis.headline,
    summary: analysis.summary,
    source: stringOnly(gpu.source) || "scan système",
    confidence: analysis.confidence,
    checks: analysis.checks,
    actions: analysis.actions,
    ram: {
      total_gb: ramOf(scan) ?? finiteNumber(memory.total_gb) ?? 0,
      module_count: numberOrZero(memory.module_count),
      memory_type: stringOnly(memory.memory_type),
      channel_mode: memoryChannelLabel(scan),
      configured_clock_mhz: numberOrZero(memory.configured_clock_mhz),
      speed_mhz: numberOrZero(memory.speed_mhz),
      effective_clock_label: clock ? `${clock} MT/s` : "fréquence non confirmée",
      confidence: memoryConfidenceLabel(scan),
      source: stringOnly(memory.source) || "scan système",
    },
    gpu: {
      unified_memory: isUnified(scan),
      effective_model_memory_gb: effectiveModelMemory(scan),
      confidence: gpuConfidenceLabel(scan),
      source: stringOnly(gpu.source),
      vram_confidence: stringOnly(gpu.vram_confidence) || "unknown",
      ...strings(["driver_version", "cuda_version", "rocm_version"]),
      memory_used_mb: numberOrZero(gpu.memory_used_mb),
      performance_state: stringOnly(gpu.performance_state),
      rebar_status: stringOnly(gpu.rebar_status) || "unknown",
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
      label: stringOnly(board.source) && stringOnly(board.source) !== "not_detected" ? motherboardLabel(scan) : "",
      manufacturer: stringOnly(board.manufacturer),
      product: stringOnly(board.product),
      version: stringOnly(board.version),
      bios_version: stringOnly(board.bios_version),
      max_memory_gb: numberOrZero(board.max_memory_gb),
      memory_slots: numberOrZero(board.memory_slots),
      source: stringOnly(board.source),
      advice: analysis.advice.detail,
    },
  };
}

export function hardwareDoctorSummaryLines(snapshot) {
  if (!snapshot) return ["Hardware Doctor: scan requis."];
  const { ram, gpu, runtime, motherboard } = snapshot;
  const lines = [`Hardware Doctor 2.0: ${snapshot.score}/100 - ${snapshot.headline} - confiance ${confidenceLabel(snapshot.confidence)}`];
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
