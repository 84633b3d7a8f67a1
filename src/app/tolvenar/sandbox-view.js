// @ts-check
// The "Espaces worker frais" panel: prepares, checks and clears the batch of
// fresh worker workspaces through the backend, checks every receipt itself
// and keeps the last accepted status in the page's store (slice
// "tolvenarWorkerSandbox"). Its match with the compiled experiment gates the
// isolation probe and the later Tolvenar steps.
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { askConfirmation } from "../shell/confirm.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { clearWorkstackArena } from "../workstack/arena-view.js";
import { dropTolvenarOllamaCandidate } from "./candidate-view.js";
import { dropTolvenarReferencePilot } from "./runner-view.js";
import { tolvenarSandboxReceipt } from "./admitted.js";
import { tolvenarExperimentDroppedBecause } from "./experiment-dropped.js";
import { prepareRequest, protocolReady, sandboxPanelView, sandboxReceipt, statusAnswerAccepted, statusFromPrepare } from "./sandbox-text.js";
import { readTolvenarExperiment, watchTolvenarExperiment } from "./tolvenar-slices.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarSandboxPanelStatus() {
  return panelStatus;
}

const sandboxSlice = pageStore.writer("tolvenarWorkerSandbox");

// Holds a status the automation hook made up, as an accepted load would.
export function adoptCannedTolvenarSandbox(status) {
  panelStatus.error = "";
  sandboxSlice.set(status);
}

export function renderTolvenarSandboxPanel() {
  const view = sandboxPanelView({
    native: !backend.isDemo,
    busy: panelStatus.busy,
    error: panelStatus.error,
    status: sandboxSlice.get(),
    compileResult: readTolvenarExperiment(),
    droppedBecause: tolvenarExperimentDroppedBecause(),
  });
  setText(els.tolvenarSandboxState, view.badge);
  const box = els.tolvenarSandboxBox;
  if (box) {
    setEmpty(box, view.empty);
    fill(box, view.heading ? h("strong", {}, view.heading) : null, view.lines.map((line) => h("span", {}, line)), view.small ? h("small", {}, view.small) : null);
  }
  setDisabled(els.prepareTolvenarSandboxBtn, view.prepareDisabled);
  setDisabled(els.refreshTolvenarSandboxBtn, view.refreshDisabled);
  setDisabled(els.clearTolvenarSandboxBtn, view.clearDisabled);
}

// What a new or cleared batch makes stale.
function forgetRunsOfOldWorkspaces() {
  pageStore.batch(() => {
    dropTolvenarReferencePilot();
    dropTolvenarOllamaCandidate();
  });
  clearWorkstackArena(true);
}

export async function loadTolvenarSandbox(silent = false) {
  if (backend.isDemo || panelStatus.busy) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  if (!silent) setStatus("Vérification des workspaces Tolvenar...", "info");
  renderTolvenarSandboxPanel();
  try {
    const answer = statusAnswerAccepted(await backend.call("get_tolvenar_worker_sandbox_status"));
    if (!answer) throw new Error("statut natif du sandbox non conforme");
    if (answer.exists === true && !sandboxReceipt(answer)) throw new Error("reçu de sandbox invalide");
    sandboxSlice.set(answer);
    if (!silent) setStatus(answer.exists === true ? "Workspaces Tolvenar vérifiés" : "Aucun workspace Tolvenar", answer.exists === true ? "ok" : "warn");
  } catch (error) {
    sandboxSlice.set(null);
    panelStatus.error = errorText(error) || "Sandbox Tolvenar illisible";
    if (!silent) setStatus(`Sandbox Tolvenar : ${panelStatus.error}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarSandboxPanel();
}

export async function prepareTolvenarSandbox() {
  if (backend.isDemo || panelStatus.busy || !protocolReady(readTolvenarExperiment())) return;
  const replacing = Boolean(tolvenarSandboxReceipt());
  if (replacing && !askConfirmation("Remplacer le batch de workspaces Tolvenar ? Les espaces actuels seront supprimés.")) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  renderTolvenarSandboxPanel();
  setStatus(replacing ? "Remplacement des workspaces Tolvenar..." : "Préparation des workspaces Tolvenar...", "info");
  try {
    const answer = await backend.call("prepare_tolvenar_worker_sandbox", { request: prepareRequest(readTolvenarExperiment(), replacing) });
    const status = statusFromPrepare(answer);
    if (!status) throw new Error("réponse native de préparation non conforme");
    if (!sandboxReceipt(status)) throw new Error("reçu natif du sandbox invalide");
    sandboxSlice.set(status);
    forgetRunsOfOldWorkspaces();
    setStatus(answer.replaced === true ? "Workspaces Tolvenar remplacés" : "Workspaces Tolvenar préparés", "ok");
  } catch (error) {
    panelStatus.error = errorText(error) || "Préparation du sandbox impossible";
    setStatus(`Sandbox Tolvenar : ${panelStatus.error}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarSandboxPanel();
}

export async function clearTolvenarSandbox() {
  const status = sandboxSlice.get();
  const clearable = Boolean(tolvenarSandboxReceipt()) || Boolean(panelStatus.error) || status?.exists === true;
  if (backend.isDemo || panelStatus.busy || !clearable) return;
  if (!askConfirmation("Effacer tous les workspaces Tolvenar préparés ?")) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  renderTolvenarSandboxPanel();
  try {
    const answer = await backend.call("clear_tolvenar_worker_sandbox");
    if (statusAnswerAccepted(answer)?.exists !== false) throw new Error("suppression native incomplète");
    sandboxSlice.set(answer);
    forgetRunsOfOldWorkspaces();
    setStatus("Workspaces Tolvenar effacés", "ok");
  } catch (error) {
    panelStatus.error = errorText(error) || "Suppression impossible";
    setStatus(`Sandbox Tolvenar : ${panelStatus.error}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarSandboxPanel();
}

// The batch is prepared for the compiled experiment.
pageStore.slice("tolvenarWorkerSandbox").subscribe(renderTolvenarSandboxPanel);
watchTolvenarExperiment(renderTolvenarSandboxPanel);
