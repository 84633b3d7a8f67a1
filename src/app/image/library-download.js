// @ts-check
// The model download as the page follows it: the install (the backend asks
// the user in a native dialog, then answers the run in "starting"), one poll
// timer 750 ms after each answer while the run is active, and the stop
// request. The run's end drops the model's plan before anything is drawn:
// a completed install reloads the inventory, any other end reads the plan
// again, so the catalog shows the file as it now is.
import { backend } from "../shell/backend.js";
import { setDisabled } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { expect, failed, inspectImageModelLibrary, readable, rereadImageModelPlan, withoutKey } from "./library-flow.js";
import { IMAGE_MODEL_DOWNLOAD_SCHEMA, IMAGE_MODEL_INSTALL_CANCEL_CODE, imageModelDownloadView, imageModelPlanView } from "./library-text.js";
import { clearImageModelDownloadPolling, imageModelDownloadIsActive, renderImageModelLibrary } from "./library-view.js";
import { invalidateCapabilityPassport } from "../readiness/passport-live.js";
import { imageValues } from "./image-values.js";

const POLL_MS = 750;

function currentRun() {
  return imageModelDownloadView(imageValues.download);
}

export function scheduleImageModelDownloadPoll() {
  clearImageModelDownloadPolling();
  if (!imageModelDownloadIsActive() || backend.isDemo) return;
  imageValues.downloadPollTimer = setTimeout(pollImageModelDownload, POLL_MS);
}

// After the run's end: the passport may embed the library's facts, and the
// model's plan was made before the transfer, so it is dropped before the row
// is drawn; a completed install reloads the inventory, any other end reads
// the plan again.
async function finishImageModelDownload() {
  clearImageModelDownloadPolling();
  invalidateCapabilityPassport();
  const run = currentRun();
  if (run?.status === "completed") {
    imageValues.installPlans = withoutKey(imageValues.installPlans, run.model.id);
    renderImageModelLibrary();
    await inspectImageModelLibrary();
    setStatus("Modèle ComfyUI installé et SHA-256 vérifié", "ok");
  } else {
    setStatus("Téléchargement IA Image terminé sans installation", "warn");
    await rereadImageModelPlan(run?.model.id);
  }
}

export async function startImageModelInstall(modelId) {
  const id = String(modelId ?? "");
  const plan = imageModelPlanView(imageValues.installPlans?.[id]);
  if (!plan?.action_available || imageModelDownloadIsActive()) return;
  setStatus("Confirmation système avant téléchargement du modèle...");
  try {
    imageValues.download = await expect(
      "start_comfyui_model_install",
      { request: { model_id: id } },
      IMAGE_MODEL_DOWNLOAD_SCHEMA,
      "Contrat de téléchargement modèle inattendu.",
    );
    imageValues.libraryError = "";
    imageValues.libraryTab = "transfer";
    // The demo answers a run that has already ended.
    if (!imageModelDownloadIsActive()) {
      await finishImageModelDownload();
      return;
    }
    renderImageModelLibrary();
    scheduleImageModelDownloadPoll();
    setStatus("Téléchargement vérifié du modèle IA Image en cours...");
  } catch (error) {
    if (errorText(error).includes(IMAGE_MODEL_INSTALL_CANCEL_CODE)) {
      renderImageModelLibrary();
      setStatus("Installation du modèle annulée, aucun téléchargement lancé", "warn");
    } else {
      failed("Installation modèle : ", error);
    }
  }
}

export async function pollImageModelDownload() {
  // Called by its timer or directly: either way no second poll stays queued.
  // Outside the window no transfer runs to be asked about.
  clearImageModelDownloadPolling();
  const runId = currentRun()?.run_id;
  if (!runId || backend.isDemo || !imageModelDownloadIsActive()) return;
  try {
    imageValues.download = await expect("get_comfyui_model_download", { runId }, IMAGE_MODEL_DOWNLOAD_SCHEMA, "État de téléchargement inattendu.");
  } catch (error) {
    // The last known run stays, and so does the polling while it is active.
    imageValues.libraryError = readable(error);
  }
  if (!imageModelDownloadIsActive()) return finishImageModelDownload();
  renderImageModelLibrary();
  scheduleImageModelDownloadPoll();
}

export async function cancelImageModelDownload() {
  const runId = currentRun()?.run_id;
  if (!runId || backend.isDemo || !imageModelDownloadIsActive()) return;
  setDisabled(els.cancelImageModelDownloadBtn, true);
  setStatus("Arrêt du téléchargement demandé...");
  try {
    imageValues.download = await expect("cancel_comfyui_model_download", { runId }, IMAGE_MODEL_DOWNLOAD_SCHEMA, "Reçu d'arrêt modèle inattendu.");
    // A run that ended meanwhile comes back as it ended.
    if (!imageModelDownloadIsActive()) return finishImageModelDownload();
    renderImageModelLibrary();
    scheduleImageModelDownloadPoll();
  } catch (error) {
    failed("Arrêt modèle : ", error);
  }
}
