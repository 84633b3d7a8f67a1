// @ts-check
// Scripted states of a failed machine analysis: the page as it stands after
// a scan that did not answer, and back to the plain first visit.
import { els } from "../shell/elements.js";
import { setWorkspaceSection, setWorkspaceTab } from "../shell/navigation.js";
import { forgetDiagnosis, readAnalysisError, recordAnalysisFailure } from "../machine/machine-slices.js";
import { readableAnalysisError } from "../machine/scan-facts.js";
import { primaryAction, renderPrimaryAction } from "./render-pass.js";

const DEFAULT_SCAN_FAILURE = "C:\\Users\\demo\\AppData\\Local\\Ollama n'a pas répondu dans le délai prévu.";

// The readiness panel is where a failed analysis is explained; the focus
// stays where the script left it.
function showReadiness() {
  setWorkspaceTab("overview");
  setWorkspaceSection("overview", ".readiness-panel");
}

function showAnalysisError(text) {
  recordAnalysisFailure(text);
  renderPrimaryAction();
}

export function applyScanFailureState(error = DEFAULT_SCAN_FAILURE) {
  forgetDiagnosis();
  showAnalysisError(readableAnalysisError(error));
  showReadiness();
  return { error: readAnalysisError(), action: primaryAction(), panel: els.readinessPanel?.textContent ?? "" };
}

export function clearScanFailureState() {
  showAnalysisError("");
  showReadiness();
}
