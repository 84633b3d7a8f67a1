// @ts-check
// The "Chromium isolé" panel: asks the backend whether headless Chromium
// starts inside the verified bubblewrap isolation, checks the answer again,
// keeps it in the page's store (slice "tolvenarRuntime", memory only) and
// offers the install command for copying. The page never runs that command.
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { clearWorkstackArena } from "../workstack/arena-view.js";
import { tolvenarIsolationResult, tolvenarRuntimeResult } from "./admitted.js";
import { dropTolvenarOllamaCandidate } from "./candidate-view.js";
import { isolationReady, runtimePanelView, runtimeProbeRequest, runtimeReasonLabel, runtimeResultCheck } from "./runtime-text.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarRuntimePanelStatus() {
  return panelStatus;
}

const runtimeSlice = pageStore.writer("tolvenarRuntime");

// The isolation result its own panel admitted, or null.
function admittedIsolation() {
  return tolvenarIsolationResult() || null;
}

// Holds a probe answer the automation hook made up, as an accepted probe would.
export function adoptCannedTolvenarRuntime(result) {
  panelStatus.error = "";
  runtimeSlice.set(result);
}

// Drops the kept result and the panel's error (a new isolation probe makes
// them stale).
export function dropTolvenarRuntime() {
  panelStatus.error = "";
  runtimeSlice.set(null);
}

export function tolvenarRuntimeReasonLabel(blocker) {
  return runtimeReasonLabel(blocker);
}

export function renderTolvenarRuntimePanel() {
  const view = runtimePanelView({
    native: !backend.isDemo,
    busy: panelStatus.busy,
    error: panelStatus.error,
    result: tolvenarRuntimeResult(),
    isolationIsReady: isolationReady(admittedIsolation()),
  });
  setText(els.tolvenarRuntimeState, view.badge);
  const box = els.tolvenarRuntimeBox;
  if (box) {
    setEmpty(box, view.empty);
    fill(box, view.heading ? h("strong", {}, view.heading) : null, view.lines.map((line) => h("span", {}, line)), view.small ? h("small", {}, view.small) : null);
  }
  setDisabled(els.probeTolvenarRuntimeBtn, view.probeDisabled);
  if (els.copyTolvenarRuntimeCommandBtn) {
    els.copyTolvenarRuntimeCommandBtn.hidden = view.copyHidden;
    setDisabled(els.copyTolvenarRuntimeCommandBtn, view.copyDisabled);
  }
}

export async function probeTolvenarRuntime() {
  const isolation = admittedIsolation();
  if (backend.isDemo || panelStatus.busy || !isolationReady(isolation)) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  runtimeSlice.set(null);
  dropTolvenarOllamaCandidate();
  clearWorkstackArena(true);
  renderTolvenarRuntimePanel();
  setStatus("Vérification de Chromium dans le runtime isolé...", "info");
  // The backend's refusal is shown as it wrote it; the page's own refusal
  // keeps the error's text form ("Error: ...").
  let failure = "";
  try {
    const reply = await backend.call("probe_tolvenar_runtime", { request: runtimeProbeRequest(isolation) });
    if (runtimeResultCheck(reply, isolation)) {
      runtimeSlice.set(reply);
      if (reply.readiness.runtime_ready === true) setStatus("Chromium isolé vérifié", "ok");
      else setStatus("Chromium doit être installé dans Linux/WSL", "warn");
    } else {
      failure = String(new Error("résultat natif du préflight Chromium non conforme"));
    }
  } catch (error) {
    failure = errorText(error) || "Préflight Chromium impossible";
  }
  if (failure) {
    panelStatus.error = failure;
    setStatus(`Chromium Tolvenar : ${failure}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarRuntimePanel();
}

export async function copyTolvenarRuntimeCommand() {
  const command = tolvenarRuntimeResult()?.guidance?.command;
  if (typeof command !== "string" || !command) return;
  await copyText(command, "Commande d'installation Chromium copiée", { refused: "Copie de la commande impossible", tone: "error" });
}

// The result and the probe both stand on the admitted isolation.
pageStore.slice("tolvenarRuntime").subscribe(renderTolvenarRuntimePanel);
pageStore.slice("tolvenarIsolation").subscribe(renderTolvenarRuntimePanel);
