// @ts-check
// The model a Nivalune prompt is written for: the chat's model field, else
// the benchmark's model, else a generic local model.

import { els } from "../shell/elements.js";
import { modelInfo } from "../ollama/model-info.js";
import { modelFacts } from "../page-facts.js";
import { readBenchmarkModel } from "../benchmark/benchmark-model.js";

const trimmedValue = (field) => String(field?.value ?? "").trim();

export function nivaluneModelContext() {
  const model = trimmedValue(els.chatModelInput) || readBenchmarkModel().trim() || "modèle local";
  return { model, info: modelInfo(modelFacts(), model) };
}
