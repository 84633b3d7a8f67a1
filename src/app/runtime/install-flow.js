// @ts-check
// The install flow of one model: safety preflight, confirmation, the pull
// with live progress in the operation console, cancellation and the rescan
// that confirms the model is there.

import { modelFacts } from "../page-facts.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import {
  cancellableInstallModel,
  appendOperationLine,
  appendOperationOutput,
  ensureInstallProgressListener,
  finishOperationMonitor,
  resetOperationConsole,
  revealOperationMonitor,
  setCancelOperationEnabled,
} from "../shell/operation-console.js";
import { pullFailureStatusText } from "../shell/status-core.js";
import {
  hasActiveInstall,
  isOllamaModelInstalled,
  ollamaActionRef,
  preferredInstallRef,
} from "../ollama/model-refs.js";
import { defaultOllamaRuntime, hasUsableOllamaRuntime, isStarterModelRef, formatGb } from "../ollama/model-scan-facts.js";
import { evaluateInstallSafetyPreflight, installSafetyPreflightLines, installSafetyPreflightSummary } from "./install-preflight.js";
import { recordInstalled, redrawInstallViews, startInstalling, stopInstalling } from "./model-installs.js";
import { pageStore } from "../page-store.js";
import { readScan } from "../machine/machine-slices.js";
import { scanMachine } from "../machine-panel/scan-actions.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("runtime/install-flow", ["friendlyOllamaError", "invalidateCapabilityPassport", "clearCapabilityRouter"]);
const above = handIns.use;
export const provideInstallFlowNeighbours = handIns.provide;

const preflightWriter = pageStore.writer("installSafetyPreflight");

// The model whose pull the user cancelled, so its own failure reply reads as a cancellation.
let cancelledInstallModel = "";

function setOperationState(text) {
  if (els.operationState) els.operationState.textContent = text;
}

export function appendInstallSafetyPreflight(decision) {
  for (const line of installSafetyPreflightLines(modelFacts(), decision)) appendOperationLine(line.text, line.kind);
}

// Asks the backend for its probe (or builds one from the scan without it),
// stores the decision and shows it. A failing command is thrown to the caller.
export async function runInstallSafetyPreflight(value) {
  const model = preferredInstallRef(value);
  const runtime = defaultOllamaRuntime(modelFacts(), model);
  const request = { model, ...(runtime === "wsl" ? { runtime: "wsl" } : {}) };
  const probe = await backend.call("preflight_ollama_install", { request });
  const decision = evaluateInstallSafetyPreflight(modelFacts(), model, probe);
  adoptInstallSafetyPreflight(decision);
  appendInstallSafetyPreflight(decision);
  return decision;
}

// The decision becomes the page's current one; a passport sealed before it
// no longer says what the page knows.
export function adoptInstallSafetyPreflight(decision) {
  preflightWriter.set(decision ?? null);
  above.invalidateCapabilityPassport();
}

// The current decision as the reports quote it, null when none was made for the scanned machine.
export function currentInstallSafetySummary() {
  return installSafetyPreflightSummary({ scan: readScan(), installSafetyPreflight: preflightWriter.get() });
}

function confirmationText(decision) {
  const size = decision.estimated_download_gb === null ? "taille inconnue" : `environ ${formatGb(decision.estimated_download_gb)}`;
  return [`Télécharger ${decision.model} avec Ollama (${size}) ?`, ...decision.warnings].join("\n");
}

// The machine is scanned again once a pull ends, so the page lists what
// Ollama now holds.
async function rescanAfterInstall() {
  try {
    await scanMachine();
  } catch (error) {
    appendOperationLine(`Scan après installation interrompu : ${errorText(error)}`, "alerte");
  }
}

// Resolves when the flow has ended, successful or not; callers then ask
// isOllamaModelInstalled whether the model is there.
export async function installRecommendedModel(value, button = null) {
  const model = preferredInstallRef(ollamaActionRef(modelFacts(), value));
  if (!model) {
    setStatus("Modèle Ollama requis.", "bad");
    return;
  }
  if (hasActiveInstall(modelFacts())) {
    setStatus("Un téléchargement Ollama est déjà en cours : attends sa fin ou annule-le.", "warn");
    return;
  }
  if (!backend.isDemo && !hasUsableOllamaRuntime(readScan())) {
    setStatus("Ollama doit être installé et détecté par le scan avant de télécharger un modèle.", "bad");
    return;
  }
  if (button) button.disabled = true;
  try {
    resetOperationConsole(`Installation ${model}`);
    await ensureInstallProgressListener();
    let decision;
    try {
      decision = await runInstallSafetyPreflight(model);
    } catch (error) {
      const text = `Préflight Ollama interrompu : ${above.friendlyOllamaError(errorText(error))}`;
      appendOperationLine(text, "erreur");
      setOperationState("échec");
      finishOperationMonitor("Opération en erreur");
      setStatus(text, "bad");
      return;
    }
    if (decision.verdict === "already_installed") {
      recordInstalled(model);
      setOperationState("déjà installé");
      finishOperationMonitor("Modèle déjà installé");
      setStatus(`${model} est déjà installé`, "ok");
      return;
    }
    if (!decision.allowed) {
      setOperationState("bloqué");
      finishOperationMonitor("Installation bloquée");
      setStatus(`Installation de ${model} bloquée : ${decision.blockers[0] || "préflight refusé"}`, "bad");
      return;
    }
    if (!isStarterModelRef(model) && !askConfirmation(confirmationText(decision))) {
      appendOperationLine(`Installation de ${model} annulée.`, "alerte");
      setOperationState("annulé");
      finishOperationMonitor("Installation annulée");
      setStatus(`Installation de ${model} annulée`, "warn");
      return;
    }
    setOperationState("préflight validé");
    return await pullModel(model);
  } finally {
    if (button) button.disabled = false;
    redrawInstallViews();
  }
}

// Answers how the pull ended: "installed", "unconfirmed", "cancelled" or
// "failed"; each has already said so on the status line.
async function pullModel(model) {
  cancelledInstallModel = "";
  startInstalling(model);
  setCancelOperationEnabled(true, model);
  setStatus(`Téléchargement de ${model}...`);
  let result;
  let failure = "";
  try {
    const runtime = defaultOllamaRuntime(modelFacts(), model);
    // No time limit is sent: the backend's own limit for a pull holds.
    const request = { model, ...(runtime === "wsl" ? { runtime: "wsl" } : {}) };
    result = await backend.call("install_ollama_model", { request });
  } catch (error) {
    failure = errorText(error) || "Installation Ollama interrompue.";
  } finally {
    stopInstalling(model);
    setCancelOperationEnabled(false);
  }
  if (!failure && result?.success !== true) {
    failure = String(result?.error || result?.output_preview || "Installation Ollama incomplète.");
  }
  // A pull the user cancelled ends as a failed one on the backend's side.
  if (failure && cancelledInstallModel === model) {
    appendOperationLine("Téléchargement annulé", "alerte");
    setOperationState("annulé");
    finishOperationMonitor("Téléchargement annulé");
    revealOperationMonitor();
    setStatus(`Téléchargement de ${model} annulé`, "warn");
    return "cancelled";
  }
  if (failure) {
    const text = above.friendlyOllamaError(failure);
    appendOperationOutput(text, "erreur");
    setOperationState("échec");
    finishOperationMonitor("Installation en erreur");
    setStatus(pullFailureStatusText(text), "bad");
    return "failed";
  }
  recordInstalled(model);
  above.clearCapabilityRouter(true);
  setOperationState("vérification");
  appendOperationLine(`Vérification de ${model} dans Ollama...`, "info");
  await rescanAfterInstall();
  // Without the backend the demo scan never lists a new model: the page's own
  // list of installs stands in for it.
  if (backend.isDemo) recordInstalled(model);
  if (isOllamaModelInstalled(modelFacts(), model)) {
    appendOperationLine(`${model} installé et listé par Ollama.`, "ok");
    setOperationState("installé");
    finishOperationMonitor("Installation terminée");
    setStatus(`${model} installé`, "ok");
    return "installed";
  } else {
    appendOperationLine(`${model} téléchargé, mais pas encore listé par Ollama. Relance le scan.`, "alerte");
    setOperationState("à vérifier");
    finishOperationMonitor("Installation à vérifier");
    setStatus(`${model} à vérifier après le téléchargement`, "warn");
    return "unconfirmed";
  }
}

export async function cancelActiveInstall() {
  const model = cancellableInstallModel() || Object.keys(modelFacts().installingModels)[0] || "";
  if (!model) {
    setStatus("Aucun téléchargement à annuler", "warn");
    return null;
  }
  setOperationState("annulation");
  setCancelOperationEnabled(false);
  // The killed pull's own reply can arrive before this one: the intent is
  // recorded first so that reply already reads as a cancellation.
  cancelledInstallModel = model;
  let answer;
  try {
    answer = await backend.call("cancel_ollama_install", { model });
  } catch (error) {
    cancelledInstallModel = "";
    const text = above.friendlyOllamaError(errorText(error));
    appendOperationLine(text, "erreur");
    setStatus(text, "bad");
    if (modelFacts().installingModels[model]) setCancelOperationEnabled(true, model);
    return null;
  }
  if (answer?.message) appendOperationLine(answer.message, "alerte");
  if (answer?.cancelled) {
    setOperationState("annulé");
    setStatus(`Téléchargement de ${model} annulé`, "warn");
  } else {
    cancelledInstallModel = "";
    setStatus(`Aucun téléchargement actif pour ${model}`, "warn");
    if (modelFacts().installingModels[model]) setCancelOperationEnabled(true, model);
  }
  return answer;
}
