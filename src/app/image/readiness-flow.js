// @ts-check
// The readiness and hand-off flows: each awaits one command at a time,
// keeps the answer only when its schema is the expected one, and draws.
import { BENCHMARK_PROOF_ENGINE, state } from "../bootstrap.js";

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
  state.imageInstallHandoff = null;
  state.imageInstallHandoffError = "";
  state.imageInstallHandoffReceipt = null;
}

// `options.silent` (the scan flow's call) writes nothing to the status line.
export async function assessImageReadiness(options = {}) {
  const silent = options === true || Boolean(options?.silent);
  if (!state.scan) return;
  state.imageReadinessError = "";
  clearHandoff();
  setAssessing(true);
  setDisabled(els.assessImageReadinessBtn, true);
  setText(els.assessImageReadinessBtn, "Évaluation...");
  renderImageInstallHandoff();
  if (!silent) setStatus("Évaluation IA Image en cours...");
  try {
    const before = summaryText(state.imageReadiness);
    const report = await expectSchema("assess_image_readiness", { request: imageReadinessRequest(state.scan) }, IMAGE_READINESS_SCHEMA, "Contrat IA Image inattendu.");
    state.imageReadiness = report;
    if (summaryText(report) !== before) invalidateCapabilityPassport();
    renderImageReadinessPanel();
    await prepareImageInstallHandoff();
    if (!silent) setStatus("Diagnostic IA Image prêt", "ok");
  } catch (error) {
    state.imageReadiness = null;
    clearHandoff();
    state.imageReadinessError = readable(error);
    if (!silent) setStatus(`IA Image: ${state.imageReadinessError}`, "bad");
  } finally {
    setAssessing(false);
    renderImageReadinessPanel();
    renderImageInstallHandoff();
  }
}

export async function prepareImageInstallHandoff() {
  if (!state.scan || !state.imageReadiness) {
    state.imageInstallHandoff = null;
    state.imageInstallHandoffError = "";
    renderImageInstallHandoff();
    return;
  }
  state.imageInstallHandoffError = "";
  state.imageInstallHandoffReceipt = null;
  renderImageInstallHandoff();
  try {
    state.imageInstallHandoff = await expectSchema(
      "prepare_image_install_handoff",
      { request: imageInstallHandoffRequest(state.scan) },
      IMAGE_INSTALL_HANDOFF_SCHEMA,
      "Contrat de relais IA Image inattendu.",
    );
  } catch (error) {
    state.imageInstallHandoff = null;
    state.imageInstallHandoffError = readable(error);
  }
  renderImageInstallHandoff();
}

export async function launchImageInstallHandoff() {
  if (state.imageInstallHandoff?.action_available !== true) return;
  if (backend.isDemo) {
    setStatus("Le dialogue natif Windows est requis pour ouvrir le téléchargement.", "warn");
    return;
  }
  state.imageInstallHandoffError = "";
  setDisabled(els.launchComfyInstallerBtn, true);
  setText(els.launchComfyInstallerBtn, "Préflight final...");
  setStatus("Vérification finale IA Image...");
  try {
    state.imageInstallHandoffReceipt = await expectSchema("launch_official_comfyui_handoff", {}, IMAGE_INSTALL_HANDOFF_RECEIPT_SCHEMA, "Reçu de relais IA Image inattendu.");
    renderImageInstallHandoff();
    setStatus("Téléchargement officiel ouvert dans le navigateur", "ok");
  } catch (error) {
    if (isHandoffCancellation(errorText(error))) {
      state.imageInstallHandoffError = "";
      renderImageInstallHandoff();
      setStatus("Téléchargement ComfyUI annulé, aucune modification", "warn");
    } else {
      state.imageInstallHandoffError = readable(error);
      renderImageInstallHandoff();
      setStatus(`Relais ComfyUI interrompu: ${state.imageInstallHandoffError}`, "bad");
    }
  } finally {
    if (!state.imageInstallHandoffReceipt) renderImageInstallHandoff();
  }
}
