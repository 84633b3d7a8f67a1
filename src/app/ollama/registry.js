// @ts-check
// The model views' entries in the page's feature registry (installs and
// removals are the runtime's, in runtime/registry.js). Functions that
// reason from what the page knows of the models are bound here to a fresh
// read of it at each call.

import { modelFacts } from "../page-facts.js";
import { modelInstallSizeBudget } from "./model-budget.js";
import {
  defaultOllamaRuntime,
  installedOllamaRuntimeFor,
  ollamaRuntimeCommandLabel,
  ollamaRuntimePayload,
} from "./model-scan-facts.js";

export const MODEL_FUNCTIONS = {
  ollamaRuntimeCommandLabel: (ref) => ollamaRuntimeCommandLabel(modelFacts(), ref),
  modelInstallSizeBudget: (ref) => modelInstallSizeBudget(modelFacts(), ref),
  defaultOllamaRuntime: (ref) => defaultOllamaRuntime(modelFacts(), ref),
  installedOllamaRuntimeFor: (ref) => installedOllamaRuntimeFor(modelFacts(), ref),
  ollamaRuntimePayload: (ref) => ollamaRuntimePayload(modelFacts(), ref),
};
