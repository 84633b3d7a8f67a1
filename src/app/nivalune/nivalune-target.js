// @ts-check
// The model a Nivalune prompt is written for: the chat's model field, else
// the benchmark's, else a generic local model.

import { els } from "../shell/elements.js";
import { modelInfo } from "../ollama/model-info.js";
import { modelFacts } from "../page-facts.js";

const trimmedValue = (field) => String(field?.value ?? "").trim();

export function nivaluneModelContext() {
  const model = trimmedValue(els.chatModelInput) || trimmedValue(els.benchmarkModelInput) || "modèle local";
  return { model, info: modelInfo(modelFacts(), model) };
}
