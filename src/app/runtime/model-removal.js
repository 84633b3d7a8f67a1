// @ts-check
// Removing an installed model from Ollama. The user types the model's exact
// reference first: a removal frees gigabytes that take long to download
// again, so a stray click must not do it.
import { modelFacts } from "../page-facts.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { askTypedText } from "../shell/confirm.js";
import {
  appendOperationLine,
  appendOperationOutput,
  ensureInstallProgressListener,
  finishOperationMonitor,
  resetOperationConsole,
} from "../shell/operation-console.js";
import { isOllamaModelInstalling, ollamaActionRef } from "../ollama/model-refs.js";
import { recordRemoved } from "./model-installs.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("runtime/model-removal", ["friendlyOllamaError", "clearCapabilityRouter"]);
const above = handIns.use;
export const provideModelRemovalNeighbours = handIns.provide;

export const REMOVAL_CANCELLED = "Suppression annulée";

export function removalQuestion(model) {
  return `Supprimer ${model} d'Ollama ? Tape exactement « ${model} » pour confirmer.`;
}

// Only the exact reference confirms; anything else, an empty answer or a
// dismissed dialog included, cancels.
export function removalConfirmed(model, typed) {
  return typeof typed === "string" && typed === model;
}

function setOperationState(text) {
  if (els.operationState) els.operationState.textContent = text;
}

export async function deleteInstalledModel(value, button = null) {
  const model = ollamaActionRef(modelFacts(), value);
  if (!model) {
    setStatus("Modèle Ollama requis.", "bad");
    return null;
  }
  if (isOllamaModelInstalling(modelFacts(), model)) {
    setStatus(`${model} est en cours de téléchargement : annule-le avant de le supprimer.`, "warn");
    return null;
  }
  if (!removalConfirmed(model, askTypedText(removalQuestion(model)))) {
    setStatus(REMOVAL_CANCELLED, "warn");
    return null;
  }
  if (button) button.disabled = true;
  let result = null;
  let failure = "";
  try {
    resetOperationConsole(`Suppression ${model}`);
    await ensureInstallProgressListener();
    const runtime = defaultOllamaRuntime(modelFacts(), model);
    const request = { model, ...(runtime === "wsl" ? { runtime: "wsl" } : {}) };
    result = await backend.call("delete_ollama_model", { request });
    if (result?.success !== true) failure = String(result?.error || result?.output_preview || "Suppression Ollama incomplète.");
  } catch (error) {
    failure = errorText(error) || "Suppression Ollama interrompue.";
  } finally {
    if (button) button.disabled = false;
  }
  if (failure) {
    const text = above.friendlyOllamaError(failure);
    appendOperationOutput(text, "erreur");
    setOperationState("échec");
    finishOperationMonitor("Suppression en erreur");
    setStatus(text, "bad");
    return result;
  }
  recordRemoved(model);
  above.clearCapabilityRouter(true);
  appendOperationLine(`${model} supprimé d'Ollama.`, "ok");
  setOperationState("supprimé");
  finishOperationMonitor("Suppression terminée");
  setStatus(`${model} supprimé`, "ok");
  return result;
}
