// @ts-check
// The model views' entries in the page's feature registry (installs and
// removals are the runtime's, in runtime/registry.js). Functions that
// reason from what the page knows of the models are bound here to a fresh
// read of it at each call.

import { modelFacts } from "../page-facts.js";
import {
  hasActiveInstall,
  isOllamaModelInstalled,
  isOllamaModelInstalledInScan,
  isOllamaModelInstalling,
  normalizeOllamaRef,
  ollamaActionRef,
  ollamaRefAliases,
  sameOllamaModel,
} from "./model-refs.js";
import { benchmarkTimeoutSeconds, estimatedModelSizeLabel, modelInstallSizeBudget } from "./model-budget.js";
import { modelInfo } from "./model-info.js";
import { showModelInfo } from "./model-info-view.js";
import { defaultOllamaRuntime, installedOllamaRuntimeFor, ollamaRuntimeCommandLabel, ollamaRuntimePayload } from "./model-scan-facts.js";

export const MODEL_FUNCTIONS = {
  normalizeOllamaRef,
  ollamaRefAliases,
  sameOllamaModel,
  ollamaActionRef: (ref) => ollamaActionRef(modelFacts(), ref),
  ollamaRuntimeCommandLabel: (ref) => ollamaRuntimeCommandLabel(modelFacts(), ref),
  isOllamaModelInstalled: (ref) => isOllamaModelInstalled(modelFacts(), ref),
  isOllamaModelInstalledInScan: (ref) => isOllamaModelInstalledInScan(modelFacts(), ref),
  isOllamaModelInstalling: (ref) => isOllamaModelInstalling(modelFacts(), ref),
  hasActiveInstall: () => hasActiveInstall(modelFacts()),
  estimatedModelSizeLabel,
  modelInfo: (ref) => modelInfo(modelFacts(), ref),
  modelInstallSizeBudget: (ref) => modelInstallSizeBudget(modelFacts(), ref),
  benchmarkTimeoutSeconds: (ref) => benchmarkTimeoutSeconds(modelFacts(), ref),
  defaultOllamaRuntime: (ref) => defaultOllamaRuntime(modelFacts(), ref),
  installedOllamaRuntimeFor: (ref) => installedOllamaRuntimeFor(modelFacts(), ref),
  ollamaRuntimePayload: (ref) => ollamaRuntimePayload(modelFacts(), ref),
  showModelInfo,
};
