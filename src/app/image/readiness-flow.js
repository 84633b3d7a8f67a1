// @ts-check
// The readiness and hand-off flows: each awaits one command at a time,
// keeps the answer only when its schema is the expected one, and draws.
import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";

import { backend } from "../shell/backend.js";
import { setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  IMAGE_INSTALL_HANDOFF_RECEIPT_SCHEMA,
  IMAGE_INSTALL_HANDOFF_SCHEMA,
  IMAGE_READINESS_SCHEMA,
  imageInstallHandoffRequest,
  imageReadinessRequest,
  imageReadinessSummary,
  isHandoffCancellation,
} from "./readiness-text.js";
import { renderImageInstallHandoff, renderImageReadinessPanel, setAssessing } from "./readiness-view.js";
import { readableAnalysisError } from "../machine/scan-facts.js";
import { invalidateCapabilityPassport } from "../readiness/passport-live.js";
import { adoptDemoImageReadiness, imageReadiness, imageRuntimeProbe, imageValues, recordImageReadiness } from "./image-values.js";
import { readScan } from "../machine/machine-slices.js";

// Demo mode's readiness and hand-off for the given scan, as the backend
// would answer them; the readiness panel follows the report, the hand-off
// is drawn here.
/** @param {unknown} scan */
export function showDemoImageReadiness(scan) {
  adoptDemoImageReadiness(scan);
  renderImageInstallHandoff();
}

function readable(error) {
  return readableAnalysisError(errorText(error)) ?? errorText(error);
}

async function expectSchema(name, args, schema, unexpected) {
  const answer = await backend.call(name, args);
  if (answer?.schema_version !== schema) throw new Error(unexpected);
  return answer;
}

function summaryText(doc) {
  return BENCHMARK_PROOF_ENGINE.canonicalJson(imageReadinessSummary(doc));
}

function clearHandoff() {
  imageValues.handoff = null;
  imageValues.handoffError = "";
  imageValues.handoffReceipt = null;
}

// `options.silent` (the scan flow's call) writes nothing to the status line.
export async function assessImageReadiness(options = {}) {
  const silent = options === true || Boolean(options?.silent);
  if (!readScan()) return;
  imageValues.readinessError = "";
  clearHandoff();
  setAssessing(true);
  setDisabled(els.assessImageReadinessBtn, true);
  setText(els.assessImageReadinessBtn, "Évaluation...");
  renderImageInstallHandoff();
  if (!silent) setStatus("Évaluation IA Image en cours...");
  try {
    const before = summaryText(imageReadiness());
    const report = await expectSchema("assess_image_readiness", { request: imageReadinessRequest(readScan(), imageRuntimeProbe()) }, IMAGE_READINESS_SCHEMA, "Contrat IA Image inattendu.");
    recordImageReadiness(report);
    if (summaryText(report) !== before) invalidateCapabilityPassport();
    await prepareImageInstallHandoff();
    if (!silent) setStatus("Diagnostic IA Image prêt", "ok");
  } catch (error) {
    clearHandoff();
    imageValues.readinessError = readable(error);
    recordImageReadiness(null);
    if (!silent) setStatus(`IA Image: ${imageValues.readinessError}`, "bad");
  } finally {
    setAssessing(false);
    renderImageReadinessPanel();
    renderImageInstallHandoff();
  }
}

export async function prepareImageInstallHandoff() {
  if (!readScan() || !imageReadiness()) {
    imageValues.handoff = null;
    imageValues.handoffError = "";
    renderImageInstallHandoff();
    return;
  }
  imageValues.handoffError = "";
  imageValues.handoffReceipt = null;
  renderImageInstallHandoff();
  try {
    imageValues.handoff = await expectSchema(
      "prepare_image_install_handoff",
      { request: imageInstallHandoffRequest(readScan()) },
      IMAGE_INSTALL_HANDOFF_SCHEMA,
      "Contrat de relais IA Image inattendu.",
    );
  } catch (error) {
    imageValues.handoff = null;
    imageValues.handoffError = readable(error);
  }
  renderImageInstallHandoff();
}

export async function launchImageInstallHandoff() {
  if (imageValues.handoff?.action_available !== true) return;
  if (backend.isDemo) {
    setStatus("Le dialogue natif Windows est requis pour ouvrir le téléchargement.", "warn");
    return;
  }
  imageValues.handoffError = "";
  setDisabled(els.launchComfyInstallerBtn, true);
  setText(els.launchComfyInstallerBtn, "Préflight final...");
  setStatus("Vérification finale IA Image...");
  try {
    imageValues.handoffReceipt = await expectSchema("launch_official_comfyui_handoff", {}, IMAGE_INSTALL_HANDOFF_RECEIPT_SCHEMA, "Reçu de relais IA Image inattendu.");
    renderImageInstallHandoff();
    setStatus("Téléchargement officiel ouvert dans le navigateur", "ok");
  } catch (error) {
    if (isHandoffCancellation(errorText(error))) {
      imageValues.handoffError = "";
      renderImageInstallHandoff();
      setStatus("Téléchargement ComfyUI annulé, aucune modification", "warn");
    } else {
      imageValues.handoffError = readable(error);
      renderImageInstallHandoff();
      setStatus(`Relais ComfyUI interrompu: ${imageValues.handoffError}`, "bad");
    }
  } finally {
    if (!imageValues.handoffReceipt) renderImageInstallHandoff();
  }
}
