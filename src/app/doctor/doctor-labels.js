// @ts-check
// Probe labels of the hardware doctor: how sure the scan is of the GPU and
// its memory, the memory channel and clock, and the motherboard's RAM advice.
import { boardProbe, gpuProbe, isUnified, memoryProbe, ramOf } from "../machine/scan-facts.js";
import { finiteNumber, stringOnly } from "../shell/values.js";

const VIDEO_CONTROLLER = "powershell-win32-videocontroller";
const WIN32_LIMIT = "unknown_win32_32bit_limit";

export const oneDecimalText = (value) => String(Math.round(value * 10) / 10);

export function vramConfidenceSuffix(scan) {
  const gpu = gpuProbe(scan);
  const source = stringOnly(gpu.source);
  if (source === "nvidia-smi") return "mesurés";
  if (isUnified(scan)) return "mémoire unifiée";
  if (stringOnly(gpu.vram_confidence) === WIN32_LIMIT) return "non mesurés (limite Win32)";
  if (source === VIDEO_CONTROLLER) return "estimés";
  if (source === "not_detected") return "non mesurés";
  return "à confirmer";
}

export function gpuConfidenceLabel(scan) {
  const gpu = gpuProbe(scan);
  const source = stringOnly(gpu.source);
  if (source === "nvidia-smi") return "GPU NVIDIA mesuré par nvidia-smi";
  if (source === VIDEO_CONTROLLER) {
    return stringOnly(gpu.vram_confidence) === WIN32_LIMIT ? "GPU détecté par Windows, VRAM inconnue (limite Win32 32 bits)" : "GPU détecté par Windows, VRAM estimée";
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
  return CHANNEL_LABELS[stringOnly(memoryProbe(scan).channel_mode)] || "canal inconnu";
}

const MEMORY_CONFIDENCE_LABELS = {
  estimated_from_populated_modules: "Canal/fréquence estimés depuis les barrettes détectées",
  module_layout_only: "Barrettes et fréquence détectées, mode canal non confirmé",
  capacity_only: "Capacité RAM seule, canal et fréquence non confirmés",
};

export function memoryConfidenceLabel(scan) {
  const value = stringOnly(memoryProbe(scan).confidence);
  if (!value) return "Confiance mémoire inconnue";
  return MEMORY_CONFIDENCE_LABELS[value] || value.replace(/_/g, " ");
}

export function motherboardLabel(scan) {
  const board = boardProbe(scan);
  return [stringOnly(board.manufacturer), stringOnly(board.product), stringOnly(board.version)].filter(Boolean).join(" ") || "carte mère non identifiée";
}

export function memoryClock(scan) {
  const memory = memoryProbe(scan);
  return finiteNumber(memory.configured_clock_mhz) || finiteNumber(memory.speed_mhz) || null;
}

export function motherboardRamAdvice(scan) {
  const board = boardProbe(scan);
  const memory = memoryProbe(scan);
  const label = motherboardLabel(scan);
  const ram = ramOf(scan) ?? finiteNumber(memory.total_gb);
  const max = finiteNumber(board.max_memory_gb);
  const slots = finiteNumber(board.memory_slots);
  const modules = finiteNumber(memory.module_count);
  const source = stringOnly(board.source);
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
    stringOnly(board.bios_version) ? `BIOS ${board.bios_version}` : "",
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
