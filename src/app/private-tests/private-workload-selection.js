// Ticking installed models for a private test: never more than the policy's
// maximum per run; unticking always works.
import { setStatus } from "../shell/status.js";
import { callFeature } from "../feature-functions.js";
import { normalizeOllamaRef } from "../ollama/model-refs.js";

// The models ticked for the next private test, kept while the page is open.
export const privateWorkloadSelections = new Set();

const PRIVATE_WORKLOAD_DEFAULT_LIMIT = 3;

function privateWorkloadLimit() {
  const policy = callFeature("privateWorkloadPolicy");
  const limit = Number(policy?.max_models_per_run);
  return Number.isFinite(limit) && limit > 0 ? limit : PRIVATE_WORKLOAD_DEFAULT_LIMIT;
}

// A change event of the model checklist.
export function togglePrivateWorkloadModel(event) {
  const box = event.target?.closest?.("[data-private-workload-model]");
  if (!box) return;
  const ref = normalizeOllamaRef(box.getAttribute("data-private-workload-model") || "");
  const maximum = privateWorkloadLimit();
  if (box.checked && privateWorkloadSelections.size >= maximum) {
    box.checked = false;
    setStatus(`Maximum ${maximum} modèles par test privé`, "warn");
    return;
  }
  if (box.checked) privateWorkloadSelections.add(ref);
  else privateWorkloadSelections.delete(ref);
  callFeature("renderPrivateWorkloadPanel");
}
