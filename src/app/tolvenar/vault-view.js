// @ts-check
// The hidden suite vault panel ("Suite cachée locale"): seals, checks and
// clears the local suite through the backend, and keeps the last accepted
// status in the page's store (slice "tolvenarHiddenSuite", memory only).
// When the suite changes, what the page compiled against the old one goes.
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { askConfirmation } from "../shell/confirm.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { dropTolvenarExperiment, tolvenarExperimentResult } from "./experiment-view.js";
import { EXPERIMENT_DROPPED_BY_SEAL, EXPERIMENT_DROPPED_BY_SUITE_CLEARED, experimentDropSentence } from "./experiment-text.js";
import { invalidateTolvenarStackPlan, tolvenarStackPlanResult } from "./stack-arena-view.js";
import { tolvenarVaultReceipt } from "./admitted.js";
import { checkClearAnswer, checkLoadedStatus, checkSealAnswer, sealRequest, vaultPanelView, vaultReceiptDigest } from "./vault-text.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarVaultPanelStatus() {
  return panelStatus;
}

const vaultSlice = pageStore.writer("tolvenarHiddenSuite");
const stackPlan = pageStore.slice("tolvenarStackPlan");

// The page's own refusals read in their error's text form ("Error: ..."),
// the backend's as it wrote them.
function pageRefusal(text) {
  return String(new Error(text));
}

// Holds a status the automation hook made up, as an accepted load would.
export function adoptCannedTolvenarVault(status) {
  panelStatus.error = "";
  vaultSlice.set(status);
}

export function renderTolvenarVaultPanel() {
  const box = els.tolvenarVaultBox;
  if (!box) return;
  const view = vaultPanelView({ native: !backend.isDemo, status: vaultSlice.get(), busy: panelStatus.busy, error: panelStatus.error });
  setText(els.tolvenarVaultState, view.label);
  setEmpty(box, view.empty);
  if ("failure" in view) fill(box, h("strong", {}, view.failure[0]), " ", view.failure[1]);
  else if ("lines" in view) fill(box, h("strong", {}, view.lines[0]), h("span", {}, view.lines[1]), h("small", {}, view.lines[2]));
  else fill(box, view.text);
  setText(els.sealTolvenarVaultBtn, view.sealLabel);
  setDisabled(els.sealTolvenarVaultBtn, view.sealDisabled);
  setDisabled(els.refreshTolvenarVaultBtn, view.refreshDisabled);
  setDisabled(els.clearTolvenarVaultBtn, view.clearDisabled);
}

// Everything compiled against a suite that is no longer the held one;
// answers the sentence that says a prepared experiment went with it ("" when
// there was none).
/** @param {import("./experiment-text.js").ExperimentDrop} because */
function dropSuiteDependents(because) {
  const dropped = dropTolvenarExperiment(because);
  invalidateTolvenarStackPlan();
  return dropped ? experimentDropSentence(because) : "";
}

function dropStale(digest) {
  const experiment = tolvenarExperimentResult();
  const experimentDigest = experiment?.experiment?.protocol?.hidden_suite?.receipt_digest ?? null;
  if (experiment && experimentDigest !== digest) dropTolvenarExperiment();
  const plan = tolvenarStackPlanResult(stackPlan.get());
  if (plan && (plan.hidden_suite_ref?.receipt_digest ?? null) !== digest) invalidateTolvenarStackPlan();
}

export async function loadTolvenarVault(silent = false) {
  if (backend.isDemo || panelStatus.busy) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  if (!silent) setStatus("Vérification de la suite cachée locale...", "info");
  renderTolvenarVaultPanel();
  try {
    const checked = checkLoadedStatus(await backend.call("get_tolvenar_hidden_suite_status"));
    if (checked.error) throw pageRefusal(checked.error);
    dropStale(vaultReceiptDigest(checked.status));
    vaultSlice.set(checked.status);
    if (!silent) {
      if (checked.status.exists === true) setStatus("Suite cachée locale vérifiée", "ok");
      else setStatus("Aucune suite cachée locale", "warn");
    }
  } catch (error) {
    vaultSlice.set(null);
    panelStatus.error = errorText(error) || "Vault local illisible";
    if (!silent) setStatus(`Hidden Suite : ${panelStatus.error}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarVaultPanel();
}

export async function sealTolvenarVault() {
  if (backend.isDemo || panelStatus.busy) return;
  const replacing = Boolean(tolvenarVaultReceipt());
  if (replacing && !askConfirmation("Remplacer la suite cachée locale ? Les expériences liées à son ancienne empreinte devront être recréées.")) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  renderTolvenarVaultPanel();
  setStatus(replacing ? "Remplacement de la suite cachée..." : "Scellement de la suite cachée...", "info");
  try {
    const checked = checkSealAnswer(await backend.call("seal_tolvenar_hidden_suite", { request: sealRequest(replacing) }));
    if (checked.error) throw pageRefusal(checked.error);
    vaultSlice.set(checked.status);
    const dropped = dropSuiteDependents(EXPERIMENT_DROPPED_BY_SEAL);
    const sealed = checked.replaced ? "Suite cachée remplacée" : "Suite cachée scellée localement";
    setStatus(dropped ? `${sealed} · ${dropped}` : sealed, dropped ? "warn" : "ok");
  } catch (error) {
    panelStatus.error = errorText(error) || "Scellement impossible";
    setStatus(`Hidden Suite : ${panelStatus.error}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarVaultPanel();
}

export async function clearTolvenarVault() {
  // A held failure keeps "Effacer" usable: a damaged suite is cleared here.
  if (backend.isDemo || panelStatus.busy || (!tolvenarVaultReceipt() && !panelStatus.error)) return;
  if (!askConfirmation("Effacer la suite cachée locale ? Cette empreinte ne pourra plus être utilisée pour reproduire ses cas privés.")) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  renderTolvenarVaultPanel();
  try {
    const checked = checkClearAnswer(await backend.call("clear_tolvenar_hidden_suite"));
    if (checked.error) throw pageRefusal(checked.error);
    vaultSlice.set(checked.status);
    const dropped = dropSuiteDependents(EXPERIMENT_DROPPED_BY_SUITE_CLEARED);
    setStatus(dropped ? `Suite cachée locale effacée · ${dropped}` : "Suite cachée locale effacée", dropped ? "warn" : "ok");
  } catch (error) {
    panelStatus.error = errorText(error) || "Suppression impossible";
    setStatus(`Hidden Suite : ${panelStatus.error}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarVaultPanel();
}

vaultSlice.subscribe(renderTolvenarVaultPanel);
