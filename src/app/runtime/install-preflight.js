// @ts-check
// The install safety verdict: turns the backend's probe of the model store
// (runtime answering, model already there, free space) and the page's size
// estimate into one decision that the install flow obeys.

import { isOllamaModelInstalled, preferredInstallRef } from "../ollama/model-refs.js";
import { modelInstallSizeBudget, roundTenth } from "../ollama/model-budget.js";
import { catalogModelForOllamaRef, defaultOllamaRuntime, effectiveModelMemoryGb, isStarterModelRef } from "../ollama/model-scan-facts.js";
import { frenchFigure } from "../shell/numbers.js";
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

export const INSTALL_SAFETY_SCHEMA = "kelvanor.install_safety_preflight.v1";
export const INSTALL_SAFETY_LIMITATIONS = Object.freeze([
  "La taille de téléchargement reste une estimation tant qu'Ollama n'expose pas le manifeste complet avant le pull.",
  "Le préflight ne prouve ni la vitesse du modèle ni son offload GPU.",
]);

function freeSpace(value) {
  if (value === null || value === undefined || value === "") return null;
  const number = typeof value === "number" ? value : typeof value === "string" ? Number(value) : NaN;
  return Number.isFinite(number) && number >= 0 ? roundTenth(number) : null;
}

function runtimeLabel(runtime) {
  return runtime === "ollama-wsl" || runtime === "wsl" ? "Ollama WSL" : "Ollama";
}

/** @param {ModelFacts} facts */
export function evaluateInstallSafetyPreflight(facts, value, probe = {}, { now = Date.now() } = {}) {
  const model = preferredInstallRef(value);
  const budget = modelInstallSizeBudget(facts, model);
  const storageFree = freeSpace(probe?.storage_free_gb);
  const runtimeReady = probe?.runtime_ready !== false;
  const installed = probe?.model_already_installed === true || isOllamaModelInstalled(facts, model);
  const probeRuntime = typeof probe?.runtime === "string" && probe.runtime ? probe.runtime : "";
  const runtime = probeRuntime === "ollama-wsl" ? "wsl" : probeRuntime || defaultOllamaRuntime(facts, model);
  const scope = probe?.storage_scope || "unknown_model_store";

  const blockers = [];
  if (!runtimeReady) blockers.push(`Le runtime ${runtimeLabel(probeRuntime || runtime)} ne répond pas.`);
  if (storageFree !== null && budget.required_free_gb !== null && storageFree < budget.required_free_gb) {
    blockers.push(`${frenchFigure(storageFree)} Go libres mesurés, ${frenchFigure(budget.required_free_gb)} Go requis avec réserve.`);
  }
  const warnings = [];
  if (storageFree === null) warnings.push("L'espace du volume Ollama n'a pas pu être mesuré.");
  if (scope === "system_volume_fallback") {
    warnings.push("Le volume système est utilisé comme repli ; un dossier Ollama personnalisé reste à confirmer.");
  }
  if (budget.estimated_download_gb === null) warnings.push("La taille du modèle est inconnue dans le catalogue local.");
  const q4 = Number(catalogModelForOllamaRef(facts, model)?.vram_q4);
  const memory = effectiveModelMemoryGb(facts?.scan);
  if (Number.isFinite(q4) && q4 > 0 && memory > 0 && q4 > memory) {
    warnings.push(`${frenchFigure(q4)} Go estimés en Q4 pour ${frenchFigure(memory)} Go de mémoire modèle disponible ; offload CPU ou échec possible.`);
  }

  const verdict = installed ? "already_installed" : blockers.length ? "blocked" : warnings.length ? "warning" : "ready";
  const checkedAtMs = Number.isFinite(probe?.checked_at_ms) && probe.checked_at_ms > 0 ? probe.checked_at_ms : now;
  return {
    schema: INSTALL_SAFETY_SCHEMA,
    checked_at: new Date(checkedAtMs).toISOString(),
    machine_key: facts?.scan?.machine_key || "",
    model,
    runtime,
    verdict,
    allowed: verdict !== "blocked",
    requires_confirmation: verdict === "warning" && !isStarterModelRef(model),
    runtime_ready: runtimeReady,
    model_already_installed: installed,
    storage_free_gb: storageFree,
    storage_scope: scope,
    storage_source: probe?.storage_source || "unknown",
    storage_path_exposed: false,
    estimated_download_gb: budget.estimated_download_gb,
    estimated_upper_gb: budget.estimated_upper_gb,
    reserve_gb: budget.reserve_gb,
    required_free_gb: budget.required_free_gb,
    source: budget.source,
    blockers,
    warnings,
    limitations: [...INSTALL_SAFETY_LIMITATIONS],
  };
}

// A decision is only worth quoting for the machine it was made on.
/** @param {{ scan: any, installSafetyPreflight: any }} current the scan and the last decision */
export function installSafetyPreflightSummary(current) {
  const decision = current?.installSafetyPreflight;
  if (!decision || decision.machine_key !== (current?.scan?.machine_key || "")) return null;
  return {
    schema: decision.schema,
    checked_at: decision.checked_at,
    model: decision.model,
    runtime: decision.runtime,
    verdict: decision.verdict,
    allowed: decision.allowed,
    storage_free_gb: decision.storage_free_gb,
    estimated_download_gb: decision.estimated_download_gb,
    required_free_gb: decision.required_free_gb,
    reserve_gb: decision.reserve_gb,
    storage_scope: decision.storage_scope,
    storage_source: decision.storage_source,
    storage_path_exposed: false,
    blockers: [...(decision.blockers || [])],
    warnings: [...(decision.warnings || [])],
  };
}

// The operation-console lines of a decision, as {kind, text}.
/** @param {ModelFacts} facts */
export function installSafetyPreflightLines(facts, decision) {
  const osName = String(facts?.scan?.os_name || "").toLowerCase();
  const runtime = decision.runtime === "wsl" ? "Ollama WSL" : osName.includes("linux") ? "Ollama Linux" : "Ollama Windows";
  const free = decision.storage_free_gb === null ? "espace inconnu" : `${frenchFigure(decision.storage_free_gb)} Go libres`;
  const required = decision.required_free_gb === null ? "besoin inconnu" : `${frenchFigure(decision.required_free_gb)} Go requis avec réserve`;
  const kind = decision.verdict === "blocked" ? "erreur" : decision.verdict === "warning" ? "alerte" : "ok";
  return [
    { kind, text: `Préflight ${runtime}: ${free} · ${required}.` },
    ...decision.blockers.map((text) => ({ kind: "erreur", text })),
    ...decision.warnings.map((text) => ({ kind: "alerte", text })),
  ];
}

// Without the backend the probe is built from what the scan already knows.
/** @param {ModelFacts} facts */
export function demoInstallProbe(facts, value, { now = Date.now() } = {}) {
  const model = preferredInstallRef(value);
  const free = facts?.scan?.storage_free_gb;
  return {
    schema: INSTALL_SAFETY_SCHEMA,
    model,
    runtime: defaultOllamaRuntime(facts, model),
    runtime_ready: Boolean(facts?.scan?.runtimes?.ollama?.installed || facts?.scan?.runtimes?.ollama_wsl?.installed),
    model_already_installed: isOllamaModelInstalled(facts, model),
    storage_free_gb: free === undefined ? null : free,
    storage_scope: "system_volume_fallback",
    storage_source: "browser_demo",
    storage_path_exposed: false,
    checked_at_ms: now,
  };
}
