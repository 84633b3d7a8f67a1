// @ts-check
// What the model views read from the machine scan and the compatibility
// answer: runtimes, model memory, the catalog entries and their references.

import { installedIndex, normalizeOllamaRef, ollamaActionRef, scanIndex } from "./model-refs.js";
import { frenchFigure } from "../shell/numbers.js";
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

export const STARTER_MODEL = "qwen3:0.6b";

function finite(value) {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() ? Number(value) : NaN;
  return Number.isFinite(number) ? number : null;
}

export function formatGb(value) {
  const number = finite(value);
  return number === null ? "--" : `${frenchFigure(number, 2)} Go`;
}

export function isStarterModelRef(ref) {
  return normalizeOllamaRef(ref) === STARTER_MODEL;
}

// What the page says while the native runtime is installed but its server
// did not answer the scan, and how to start it.
export const OLLAMA_STOPPED_TEXT =
  "Ollama est installé mais arrêté : lance « ollama serve » dans un terminal (ou démarre le service ollama), puis relance l'analyse.";

// The native program is there and its server did not answer, with no WSL
// runtime to fall back on. A scan made before the server was read
// (`running` absent) is not taken for a stopped one.
export function ollamaServerStopped(scan) {
  const native = scan?.runtimes?.ollama;
  return native?.installed === true && native?.running === false && scan?.runtimes?.ollama_wsl?.installed !== true;
}

export function hasUsableOllamaRuntime(scan) {
  const native = scan?.runtimes?.ollama;
  return Boolean((native?.installed && native.running !== false) || scan?.runtimes?.ollama_wsl?.installed);
}

// Unified memory lets a model use part of the RAM as if it were VRAM.
export function effectiveModelMemoryGb(scan) {
  const vram = finite(scan?.vram_gb) ?? 0;
  if (!scan?.unified_memory) return vram;
  const ram = finite(scan?.ram_gb) ?? 0;
  if (ram >= 128) return Math.max(vram, 48);
  if (ram >= 96) return Math.max(vram, 36);
  if (ram >= 64) return Math.max(vram, 24);
  if (ram >= 32) return Math.max(vram, 12);
  return vram;
}

// "wsl" or "native" for a scan record's source or runtime text, "" when it
// names neither.
export function modelRuntimeFromSource(value) {
  const origin = String(value ?? "").trim().toLowerCase();
  if (origin.includes("wsl")) return "wsl";
  if (origin.includes("ollama")) return "native";
  return "";
}

// The runtime ("native" or "wsl") whose models in the current scan include
// `ref`, or null when the scan lists it under neither.
/** @param {ModelFacts} facts */
export function installedOllamaRuntimeFor(facts, ref) {
  const [record] = scanIndex(facts).entries(ref);
  return (record && modelRuntimeFromSource(record.source || record.runtime)) || null;
}

/** @param {ModelFacts} facts */
export function defaultOllamaRuntime(facts, ref) {
  const scan = facts?.scan;
  const recorded = installedOllamaRuntimeFor(facts, ref);
  if (recorded) return recorded;
  if (scan?.runtimes?.ollama?.installed) return "native";
  if (scan?.runtimes?.ollama_wsl?.installed) return "wsl";
  return "native";
}

/** @param {ModelFacts} facts */
export function ollamaRuntimePayload(facts, ref) {
  return defaultOllamaRuntime(facts, ref) === "wsl" ? { runtime: "wsl" } : {};
}

/** @param {ModelFacts} facts */
export function ollamaRuntimeCommandLabel(facts, ref) {
  return defaultOllamaRuntime(facts, ref) === "wsl" ? "wsl.exe ollama" : "ollama";
}

export const MODEL_LIST_KEYS = ["compatible", "model_recommendations", "models", "compatible_models", "validated_models"];
export const BLOCKED_LIST_KEYS = ["blocked_next", "blocked"];

// The verdict's list under the first of `keys` that holds a model, else the
// first list present, else none. A service that sends every list name, the
// unused ones empty, must not hide the models it filed under a later name.
export function firstFilledList(verdict, keys) {
  if (!verdict || typeof verdict !== "object") return [];
  for (const key of keys) if (Array.isArray(verdict[key]) && verdict[key].length) return verdict[key];
  for (const key of keys) if (Array.isArray(verdict[key])) return verdict[key];
  return [];
}

// Accepts the command's reply ({compatibility: {...}}) as well as its inner object.
export function extractModels(answer) {
  const compatibility = answer?.compatibility && typeof answer.compatibility === "object" ? answer.compatibility : answer;
  return firstFilledList(compatibility, MODEL_LIST_KEYS);
}

function catalogRef(model) {
  if (typeof model === "string") return model;
  const command = String(model?.command || "").trim();
  return model?.ollama || model?.ollama_ref || command.replace(/^ollama run /, "");
}

const VALID_REF = /^[a-z0-9][a-z0-9._/-]*(:[a-z0-9._-]+)?$/;
const MEDIA_KINDS = new Set(["image", "video", "audio"]);

// The reference a catalog entry can be pulled and run under, or "" for
// media models, entries not driven as a chat and malformed references.
/** @param {ModelFacts} facts */
export function actionableOllamaRef(facts, model) {
  if (model && typeof model === "object") {
    if (MEDIA_KINDS.has(String(model.kind || "").toLowerCase())) return "";
    if (model.actionable === false || model.runtime_status === "ollama_watchlist") return "";
  }
  const ref = ollamaActionRef(facts, catalogRef(model));
  if (!ref || ref === "whisper-large-v3" || !VALID_REF.test(ref)) return "";
  return ref;
}

/** @param {ModelFacts} facts */
export function catalogModelForOllamaRef(facts, ref) {
  if (!normalizeOllamaRef(ref)) return null;
  return installedIndex(extractModels(facts?.compatibility), catalogRef).entries(ref)[0] || null;
}

// A catalogue whose names already carry the size ("Llama 3.2 1B", params
// "1B") would read "Llama 3.2 1B 1B": the size is said once.
export function modelTitle(model) {
  const name = String(model?.name || model?.model_name || model?.model || "modèle").trim();
  const params = String(model?.params || "").trim();
  const said = params && name.toLowerCase().split(/\s+/).includes(params.toLowerCase());
  return said ? name : `${name} ${params}`.trim();
}

// A catalog model's memory need in GB (Q4 first), or 0 when unknown.
export function modelRequiredVram(model) {
  for (const key of ["vram_q4", "vram", "vram_gb"]) {
    const value = finite(model?.[key]);
    if (value !== null && value > 0) return value;
  }
  return 0;
}
