// @ts-check
// The "Pilote d'exécution" panel: runs the backend's reference pilot after
// the page's confirmation, checks the answer with the acceptance rule, keeps
// it in the store's tolvenarReferencePilot slice (memory only) and offers it
// to the evidence ledger.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { askConfirmation } from "../shell/confirm.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { clearWorkstackArena } from "../workstack/arena-view.js";
import { tolvenarIsolationResult, tolvenarReferencePilotResult, tolvenarSandboxMatchesExperiment } from "./admitted.js";
import { dropTolvenarOllamaCandidate } from "./candidate-view.js";
import { isolationReady } from "./runtime-text.js";
import { PILOT_CONFIRMATION, referencePilotAccepted, referencePilotRequest, runnerPanelView } from "./runner-text.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarRunnerPanelStatus() {
  return panelStatus;
}

const pilotSlice = pageStore.writer("tolvenarReferencePilot");

function admittedIsolation() {
  return tolvenarIsolationResult() || null;
}

function workspacesReady() {
  return tolvenarSandboxMatchesExperiment() === true;
}

// Holds a pilot result the automation hook made up, as an accepted run would.
export function adoptCannedTolvenarReferencePilot(result) {
  panelStatus.error = "";
  pilotSlice.set(result);
}

// Drops the kept result and the panel's error (a new experiment, sandbox,
// suite or isolation probe makes them stale).
export function dropTolvenarReferencePilot() {
  panelStatus.error = "";
  pilotSlice.set(null);
}

export function renderTolvenarRunnerPanel() {
  const stored = pilotSlice.get();
  const view = runnerPanelView({
    native: !backend.isDemo,
    busy: panelStatus.busy,
    error: panelStatus.error,
    stored,
    result: tolvenarReferencePilotResult(stored),
    isolationIsReady: isolationReady(admittedIsolation()),
    workspacesReady: workspacesReady(),
  });
  setText(els.tolvenarRunnerState, view.badge);
  const box = els.tolvenarRunnerBox;
  if (box) {
    setEmpty(box, view.empty);
    fill(box, view.heading ? h("strong", {}, view.heading) : null, view.lines.map((line) => h("span", {}, line)), view.small ? h("small", {}, view.small) : null);
  }
  setDisabled(els.runTolvenarPilotBtn, view.runDisabled);
}

export async function runTolvenarReferencePilot() {
  const isolation = admittedIsolation();
  if (backend.isDemo || panelStatus.busy || !workspacesReady() || !isolationReady(isolation)) return;
  if (!askConfirmation(PILOT_CONFIRMATION)) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  pilotSlice.set(null);
  dropTolvenarOllamaCandidate();
  clearWorkstackArena(true);
  renderTolvenarRunnerPanel();
  setStatus("Exécution du pilote isolé Tolvenar...", "info");
  try {
    const reply = await backend.call("run_tolvenar_reference_pilot", { request: referencePilotRequest(isolation) });
    if (!referencePilotAccepted(reply)) throw new Error("preuve native du pilote non conforme");
    selectEvidenceSource("tolvenar_reference_pilot_verified");
    pilotSlice.set(reply);
    setStatus("Pilote isolé Tolvenar vérifié", "ok");
  } catch (error) {
    const text = errorText(error) || "Pilote Tolvenar impossible";
    panelStatus.error = text;
    setStatus(`Runner Tolvenar : ${text}`, "error");
  } finally {
    panelStatus.busy = false;
    renderTolvenarRunnerPanel();
  }
}

// The pilot runs in the prepared workspaces under the admitted isolation.
for (const name of ["tolvenarReferencePilot", "tolvenarIsolation", "tolvenarWorkerSandbox", "tolvenarExperiment"]) {
  pageStore.slice(name).subscribe(renderTolvenarRunnerPanel);
}
