// @ts-check
// The "data-model-info" buttons: a model's information card on the status
// line, seen wherever the button was pressed.
import { modelFacts } from "../page-facts.js";
import { setStatus } from "../shell/status.js";
import { modelInfo, modelInfoText } from "./model-info.js";
import { normalizeOllamaRef } from "./model-refs.js";

export function showModelInfo(value) {
  const ref = normalizeOllamaRef(value);
  if (!ref) {
    setStatus("Modèle Ollama requis.", "bad");
    return null;
  }
  const info = modelInfo(modelFacts(), ref);
  setStatus(modelInfoText(info), "ok");
  return info;
}
