// @ts-check
// What the benchmark panel says about the chosen model before a test starts,
// the suggestions of the model field and the items of the command list.

import { hasActiveInstall, installedOllamaCanonicalRef, isOllamaModelInstalled, isOllamaModelInstalling, modelLabel, normalizeOllamaRef, ollamaActionRef } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds, estimatedModelSizeLabel, modelInstallSizeBudget } from "../ollama/model-budget.js";
import { benchmarkModelDisplayLabel } from "./benchmark-text.js";
import {
  actionableOllamaRef,
  defaultOllamaRuntime,
  effectiveModelMemoryGb,
  extractModels,
  formatGb,
  hasUsableOllamaRuntime,
  ollamaRuntimeCommandLabel,
  STARTER_MODEL,
} from "../ollama/model-scan-facts.js";
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

const SOURCE_LABELS = {
  installed_model_size: "taille installée",
  catalog_q4_proxy: "estimation Q4",
  parameter_count_estimate: "estimation paramètres",
};

function positiveOrNull(value) {
  const number = Number(value);
  return value !== null && value !== undefined && Number.isFinite(number) && number > 0 ? number : null;
}

// The native runtime is named after the system the scan saw.
function nativeRuntimeLabel(scan) {
  return String(scan?.os_name || "").toLowerCase().includes("linux") ? "Ollama Linux" : "Ollama Windows";
}

/** @param {ModelFacts} facts */
export function benchmarkPreflightSnapshot(facts, value) {
  const model = ollamaActionRef(facts, value);
  if (!model) return null;
  const scan = facts?.scan || null;
  const budget = modelInstallSizeBudget(facts, model);
  const size = budget.estimated_download_gb ?? 0;
  const memory = effectiveModelMemoryGb(scan);
  const ram = positiveOrNull(scan?.ram_gb) ?? 0;
  const installed = isOllamaModelInstalled(facts, model);
  const installing = isOllamaModelInstalling(facts, model);
  const runtime = scan ? defaultOllamaRuntime(facts, model) : "";
  const timeout = benchmarkTimeoutSeconds(facts, model);

  let memoryLabel;
  if (scan?.unified_memory) {
    memoryLabel = memory > 0 ? `${formatGb(memory)} de budget modèle unifié estimé` : "Budget mémoire unifiée non confirmé";
  } else {
    memoryLabel = memory > 0 ? `${formatGb(memory)} de VRAM détectée` : "VRAM non confirmée";
  }

  let tone;
  let detail;
  if (size > 0 && memory > 0 && size > memory) {
    const ramPart = ram > 0 ? `vers les ${formatGb(ram)} de RAM ` : "RAM ";
    tone = "warning";
    detail = `${formatGb(size)} pour ${formatGb(memory)} de mémoire modèle : offload ${ramPart}probable. Le premier chargement peut être long.`;
  } else if (size > 0 && memory > 0 && size > 0.85 * memory) {
    tone = "warning";
    detail = `${formatGb(size)} pour ${formatGb(memory)} disponibles : marge faible, à confirmer par la mesure Ollama.`;
  } else if (size > 0 && memory > 0) {
    tone = "ready";
    detail = `${formatGb(size)} pour ${formatGb(memory)} disponibles : placement GPU plausible, à confirmer par Ollama pendant le test.`;
  } else if (scan) {
    tone = "neutral";
    detail = "La mémoire GPU ou la taille du modèle n'est pas confirmée ; le benchmark restera la preuve d'exécution.";
  } else {
    tone = "neutral";
    detail = "Le scan matériel précisera si le modèle peut rester sur le GPU ou doit utiliser la RAM.";
  }

  return {
    model,
    label: benchmarkModelDisplayLabel(facts, model),
    installed,
    installing,
    status_label: installing ? "Téléchargement en cours" : installed ? "Installé" : "Installation préalable",
    runtime,
    runtime_label: !runtime ? "À confirmer après scan" : runtime === "wsl" ? "Ollama WSL" : nativeRuntimeLabel(scan),
    size_gb: budget.estimated_download_gb,
    size_label:
      budget.estimated_download_gb === null
        ? "Taille non confirmée"
        : `${formatGb(budget.estimated_download_gb)} · ${SOURCE_LABELS[budget.source] || "taille non confirmée"}`,
    available_model_memory_gb: memory > 0 ? memory : null,
    memory_label: memoryLabel,
    timeout_seconds: timeout,
    test_label: timeout > 45 ? `Test long · ${timeout} s` : `Tester · ${timeout} s`,
    tone,
    detail,
  };
}

// One suggestion per model: installed ones (those pulled since the scan
// included) and catalog ones, sorted.
/** @param {ModelFacts} facts */
export function benchmarkModelOptions(facts) {
  const refs = [
    ...(Array.isArray(facts?.scan?.installed_models) ? facts.scan.installed_models.map(modelLabel) : []),
    ...(Array.isArray(facts?.optimisticInstalledModels) ? facts.optimisticInstalledModels : []),
    ...extractModels(facts?.compatibility).map((model) => actionableOllamaRef(facts, model)),
  ];
  const seen = new Set();
  const options = [];
  for (const raw of refs) {
    const ref = ollamaActionRef(facts, raw);
    const key = normalizeOllamaRef(ref);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    options.push(ref);
  }
  options.sort((left, right) => left.localeCompare(right));
  return options.map((ref) => ({ value: ref, label: benchmarkModelDisplayLabel(facts, ref) }));
}

// What an empty model field starts from once models are installed: the test
// model when it is there, else the first installed model, else nothing (the
// field keeps its placeholder).
/** @param {ModelFacts} facts */
export function benchmarkFieldDefault(facts) {
  const testModel = installedOllamaCanonicalRef(facts, STARTER_MODEL);
  if (testModel) return testModel;
  const [first] = Array.isArray(facts?.scan?.installed_models) ? facts.scan.installed_models : [];
  return first ? ollamaActionRef(facts, modelLabel(first)) : "";
}

// The label of a benchmark button for one model.
/** @param {ModelFacts} facts */
export function benchmarkButtonLabel(facts, ref) {
  if (isOllamaModelInstalling(facts, ref)) return "Téléchargement...";
  if (isOllamaModelInstalled(facts, ref)) {
    return benchmarkTimeoutSeconds(facts, ref) > 45 ? "Préparer bench long" : "Préparer le test";
  }
  return "Préparer install + test";
}

// The "Commandes Ollama" items: the starter model first, then up to eight
// catalog models. `main` says which action the main button carries.
/**
 * @param {ModelFacts} facts
 * @param {(model: any) => string} [modelLine]
 */
export function commandListItems(facts, modelLine = () => "") {
  const items = [
    {
      label: "Premier test conseillé",
      ref: STARTER_MODEL,
      reason: "Modèle ultra léger pour vérifier que le téléchargement, le lancement et le benchmark fonctionnent.",
      starter: true,
    },
  ];
  for (const model of extractModels(facts?.compatibility)) {
    if (items.length >= 9) break;
    const ref = actionableOllamaRef(facts, model);
    if (!ref || normalizeOllamaRef(ref) === STARTER_MODEL) continue;
    items.push({ label: `${model?.name || "Modele"} ${model?.params || ""}`.trim(), ref, reason: modelLine(model), starter: false });
  }
  const runtimeMissing = Boolean(facts?.scan) && !hasUsableOllamaRuntime(facts.scan);
  const anyInstall = hasActiveInstall(facts);
  return items.map((item) => {
    const ref = ollamaActionRef(facts, item.ref);
    const installed = isOllamaModelInstalled(facts, ref);
    const installing = isOllamaModelInstalling(facts, ref);
    let main;
    if (runtimeMissing) main = { action: "install-ollama", label: "Installer Ollama", disabled: false };
    else if (installed) main = { action: "run-model", label: "Lancer", disabled: false };
    else if (installing) main = { action: "install-model", label: "Télécharge...", disabled: true };
    else if (anyInstall) main = { action: "install-model", label: "Attends", disabled: true };
    else main = { action: "install-model", label: item.starter ? "Installer le test" : "Télécharger", disabled: false };
    return {
      ...item,
      ref,
      installed,
      installing,
      command: `${ollamaRuntimeCommandLabel(facts, ref)} run ${ref}`,
      status: installed ? "Installé" : installing ? "Téléchargement..." : item.starter ? "Test léger" : estimatedModelSizeLabel(ref),
      main,
      benchmark: { label: benchmarkButtonLabel(facts, ref), disabled: runtimeMissing },
    };
  });
}
