// @ts-check
// The "Préflight isolation" panel: asks the backend to run its bounded
// canary in bubblewrap, checks the answer again and keeps the admitted
// result in the page's store (slice "tolvenarIsolation", memory only); the
// later Tolvenar steps and the ledger read it through tolvenarIsolationResult.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { isolationPanelView, isolationProbeRequest, isolationReasonLabel, isolationResultCheck } from "./isolation-text.js";
import { clearWorkstackArena } from "../workstack/arena-view.js";
import { dropTolvenarOllamaCandidate } from "./candidate-view.js";
import { dropTolvenarReferencePilot } from "./runner-view.js";
import { dropTolvenarRuntime } from "./runtime-view.js";
import { tolvenarIsolationResult, tolvenarSandboxMatchesExperiment } from "./admitted.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function tolvenarIsolationPanelStatus() {
  return panelStatus;
}

const isolationSlice = pageStore.writer("tolvenarIsolation");

// Holds a probe answer the automation hook made up, as an accepted probe would.
export function adoptCannedTolvenarIsolation(result) {
  panelStatus.error = "";
  isolationSlice.set(result);
}

export function tolvenarIsolationReasonLabel(code) {
  return isolationReasonLabel(code);
}

export function renderTolvenarIsolationPanel() {
  const view = isolationPanelView({
    native: !backend.isDemo,
    busy: panelStatus.busy,
    error: panelStatus.error,
    result: tolvenarIsolationResult(),
    sandboxMatches: tolvenarSandboxMatchesExperiment(),
  });
  setText(els.tolvenarIsolationState, view.badge);
  const box = els.tolvenarIsolationBox;
  if (box) {
    setEmpty(box, view.empty);
    fill(box, view.heading ? h("strong", {}, view.heading) : null, view.lines.map((line) => h("span", {}, line)), view.small ? h("small", {}, view.small) : null);
  }
  setDisabled(els.probeTolvenarIsolationBtn, view.probeDisabled);
}

export async function probeTolvenarIsolation() {
  if (backend.isDemo || panelStatus.busy || !tolvenarSandboxMatchesExperiment()) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  // Everything proved under the previous result goes with it.
  pageStore.batch(() => {
    isolationSlice.set(null);
    dropTolvenarRuntime();
    dropTolvenarReferencePilot();
    dropTolvenarOllamaCandidate();
  });
  clearWorkstackArena(true);
  renderTolvenarIsolationPanel();
  setStatus("Test du backend d'isolation Tolvenar...", "info");
  let failure = "";
  try {
    const reply = await backend.call("probe_tolvenar_isolation", { request: isolationProbeRequest() });
    if (isolationResultCheck(reply)) {
      selectEvidenceSource("tolvenar_isolation_probed");
      isolationSlice.set(reply);
      if (reply.readiness.isolation_backend_ready === true) setStatus("Canari d'isolation Tolvenar vérifié", "ok");
      else setStatus("Aucun backend d'isolation vérifié", "warn");
    } else {
      failure = String(new Error("résultat natif du préflight non conforme"));
    }
  } catch (error) {
    failure = errorText(error) || "Préflight d'isolation impossible";
  }
  if (failure) {
    panelStatus.error = failure;
    setStatus(`Isolation Tolvenar : ${failure}`, "error");
  }
  panelStatus.busy = false;
  renderTolvenarIsolationPanel();
}

// The probe needs workspaces that match the compiled experiment.
for (const name of ["tolvenarIsolation", "tolvenarWorkerSandbox", "tolvenarExperiment"]) {
  pageStore.slice(name).subscribe(renderTolvenarIsolationPanel);
}
