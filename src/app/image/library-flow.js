// @ts-check
// The model library's actions: the silent catalog load, the inventory, the
// install preflight, the local verification, the removal (the backend asks in
// a native dialog) and the workflow export; the download is library-download.js. Each redraws the panel after
// every change of state.
import { backend } from "../shell/backend.js";
import { setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  IMAGE_MODEL_CATALOG_SCHEMA,
  IMAGE_MODEL_INVENTORY_SCHEMA,
  IMAGE_MODEL_PLAN_SCHEMA,
  IMAGE_MODEL_REMOVAL_CANCEL_CODE,
  IMAGE_MODEL_REMOVAL_SCHEMA,
  IMAGE_MODEL_VERIFICATION_SCHEMA,
  IMAGE_WORKFLOW_EXPORT_SCHEMA,
} from "./library-text.js";
import { imageModelDownloadIsActive, renderImageModelLibrary } from "./library-view.js";
import { invalidateCapabilityPassport } from "../readiness/passport-live.js";
import { readableAnalysisError } from "../machine/scan-facts.js";
import { imageValues } from "./image-values.js";

export function readable(error) {
  return readableAnalysisError(errorText(error)) ?? errorText(error);
}

// The command's answer when it carries the expected schema; otherwise the
// failure with the panel's text for it.
export async function expect(name, args, schema, unexpected) {
  const answer = await backend.call(name, args);
  if (answer?.schema_version !== schema) throw new Error(unexpected);
  return answer;
}

export function failed(prefix, error) {
  imageValues.libraryError = readable(error);
  renderImageModelLibrary();
  setStatus(`${prefix}${imageValues.libraryError}`, "bad");
}

export function withoutKey(table, key) {
  const { [key]: _dropped, ...rest } = table ?? {};
  return rest;
}

export async function loadImageModelCatalog({ silent = false } = {}) {
  try {
    imageValues.catalog = await expect("get_comfyui_model_catalog", {}, IMAGE_MODEL_CATALOG_SCHEMA, "Contrat de catalogue IA Image inattendu.");
    imageValues.libraryError = "";
    renderImageModelLibrary();
  } catch (error) {
    imageValues.catalog = null;
    imageValues.libraryError = readable(error);
    renderImageModelLibrary();
    if (!silent) setStatus(`Catalogue IA Image : ${imageValues.libraryError}`, "bad");
  }
}

export async function inspectImageModelLibrary() {
  if (imageModelDownloadIsActive()) return;
  setDisabled(els.inspectImageModelLibraryBtn, true);
  setText(els.inspectImageModelLibraryBtn, "Inventaire local...");
  imageValues.libraryError = "";
  setStatus("Inventaire borné des dossiers de modèles ComfyUI...");
  try {
    const inventory = await expect("inspect_comfyui_model_library", {}, IMAGE_MODEL_INVENTORY_SCHEMA, "Contrat d'inventaire IA Image inattendu.");
    imageValues.inventory = inventory;
    imageValues.libraryError = "";
    invalidateCapabilityPassport();
    renderImageModelLibrary();
    if (inventory.status === "ready") setStatus("Bibliothèque ComfyUI inventoriée", "ok");
    else setStatus(String(inventory.headline ?? ""), "warn");
  } catch (error) {
    imageValues.inventory = null;
    failed("Inventaire IA Image : ", error);
  }
}

async function readImageModelPlan(id) {
  const plan = await expect(
    "prepare_comfyui_model_install",
    { request: { model_id: id } },
    IMAGE_MODEL_PLAN_SCHEMA,
    "Contrat de préflight modèle inattendu.",
  );
  imageValues.installPlans = { ...imageValues.installPlans, [id]: plan };
  renderImageModelLibrary();
  return plan;
}

// After a transfer ends, the plan made before it no longer tells the truth
// (a partial grew, or a refused digest deleted it): the model's plan is
// dropped at once and read again, silently. A failed read leaves no plan,
// so the row offers the preflight instead of stale figures.
export async function rereadImageModelPlan(modelId) {
  const id = String(modelId ?? "");
  imageValues.installPlans = withoutKey(imageValues.installPlans, id);
  renderImageModelLibrary();
  if (!id) return;
  try {
    await readImageModelPlan(id);
  } catch (error) {
    imageValues.libraryError = readable(error);
    renderImageModelLibrary();
  }
}

export async function prepareImageModelInstall(modelId) {
  const id = String(modelId ?? "");
  if (!id || imageModelDownloadIsActive()) return;
  imageValues.libraryError = "";
  setStatus("Préflight du modèle, de la destination et de l'espace disque...");
  try {
    const plan = await readImageModelPlan(id);
    if (plan.action_available === true) setStatus("Installation IA Image prête pour confirmation", "ok");
    else setStatus(String(plan.headline ?? ""), "warn");
  } catch (error) {
    failed("Préflight modèle : ", error);
  }
}

export async function verifyImageCatalogModel(modelId) {
  const id = String(modelId ?? "");
  if (imageModelDownloadIsActive()) return;
  setStatus("Calcul du SHA-256 local du modèle ; cela peut prendre quelques secondes...");
  try {
    const result = await expect(
      "verify_comfyui_catalog_model",
      { request: { model_id: id } },
      IMAGE_MODEL_VERIFICATION_SCHEMA,
      "Reçu de vérification modèle inattendu.",
    );
    imageValues.verifications = { ...imageValues.verifications, [id]: result };
    invalidateCapabilityPassport();
    renderImageModelLibrary();
    if (result.sha256_verified === true) setStatus("Modèle ComfyUI vérifié", "ok");
    else if (result.status === "not_found") setStatus("Modèle non trouvé", "warn");
    else setStatus("Le modèle ne correspond pas au catalogue", "warn");
  } catch (error) {
    failed("Vérification modèle : ", error);
  }
}

export async function removeImageCatalogModel(modelId) {
  const id = String(modelId ?? "");
  if (backend.isDemo || imageModelDownloadIsActive()) return;
  setStatus("Vérification finale avant suppression du modèle...");
  try {
    await expect(
      "remove_comfyui_catalog_model",
      { request: { model_id: id } },
      IMAGE_MODEL_REMOVAL_SCHEMA,
      "Reçu de suppression modèle inattendu.",
    );
    imageValues.verifications = withoutKey(imageValues.verifications, id);
    imageValues.installPlans = withoutKey(imageValues.installPlans, id);
    invalidateCapabilityPassport();
    renderImageModelLibrary();
    await inspectImageModelLibrary();
    setStatus("Modèle ComfyUI vérifié supprimé, aucun autre fichier touché", "ok");
  } catch (error) {
    if (errorText(error).includes(IMAGE_MODEL_REMOVAL_CANCEL_CODE)) {
      renderImageModelLibrary();
      setStatus("Suppression annulée, modèle conservé", "warn");
    } else {
      failed("Suppression modèle : ", error);
    }
  }
}

// Allowed at any time, a running download included.
export async function exportImageWorkflowPack(packId) {
  setStatus("Export atomique du workflow ComfyUI Core...");
  try {
    imageValues.workflowExportReceipt = await expect(
      "export_comfyui_workflow_pack",
      { request: { pack_id: String(packId ?? "") } },
      IMAGE_WORKFLOW_EXPORT_SCHEMA,
      "Reçu d'export workflow inattendu.",
    );
    imageValues.libraryTab = "transfer";
    invalidateCapabilityPassport();
    renderImageModelLibrary();
    setStatus("Workflow ComfyUI exporté dans Téléchargements/Kelvanor", "ok");
  } catch (error) {
    failed("Export workflow : ", error);
  }
}
