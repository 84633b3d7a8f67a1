// @ts-check
// Scripted install preflights on the demo machine: a model with room to
// spare, one the model store cannot hold, one whose WSL store could not be
// measured and one already there. The first becomes the page's decision,
// shown in the console and sealed into a fresh capability passport.
import { modelFacts } from "../page-facts.js";
import { els } from "../shell/elements.js";
import { modelAutopilotTuningLabel } from "../autopilot/autopilot-view.js";
import { readCapabilityPassport, renewCapabilityPassport } from "../readiness/passport-live.js";
import { readinessReport } from "../readiness/report-sources.js";
import { readinessMarkdown } from "../readiness/report-text.js";
import { adoptInstallSafetyPreflight, appendInstallSafetyPreflight, currentInstallSafetySummary } from "../runtime/install-flow.js";
import { evaluateInstallSafetyPreflight } from "../runtime/install-preflight.js";

// What the backend's store probe answers; it never names a folder.
const probe = (fields) => ({ runtime_ready: true, storage_path_exposed: false, ...fields });

const PROBES = {
  ready: ["qwen3:14b", probe({ runtime: "native", storage_free_gb: 120, storage_scope: "default_model_store", storage_source: "native_model_store_volume" })],
  blocked: ["qwen3:70b", probe({ runtime: "native", storage_free_gb: 20, storage_scope: "custom_model_store", storage_source: "native_model_store_volume" })],
  unknown: ["qwen3-coder-next", probe({ runtime: "ollama-wsl", storage_free_gb: null, storage_scope: "unknown_model_store", storage_source: "wsl_storage_unavailable" })],
  alreadyInstalled: ["qwen3:0.6b", probe({ runtime: "native", storage_free_gb: 120, storage_scope: "default_model_store", storage_source: "native_model_store_volume" })],
};

export async function applyInstallSafetyPreflightState() {
  this.applyDemoState();
  const decisions = Object.fromEntries(Object.entries(PROBES).map(([key, [model, answer]]) => [key, evaluateInstallSafetyPreflight(modelFacts(), model, answer)]));
  adoptInstallSafetyPreflight(decisions.ready);
  if (els.operationState) els.operationState.textContent = "préflight validé";
  appendInstallSafetyPreflight(decisions.ready);
  // The passport's panel and the readiness panel follow the passport kept here.
  await renewCapabilityPassport();
  const report = readinessReport();
  return {
    ...decisions,
    summary: currentInstallSafetySummary(),
    report,
    passport: readCapabilityPassport(),
    markdown: readinessMarkdown(report, { tuningLabel: (tuning) => modelAutopilotTuningLabel(tuning) ?? "" }),
    panel: els.readinessPanel?.textContent ?? "",
    operation: els.operationConsole?.textContent ?? "",
  };
}
