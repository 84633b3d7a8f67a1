// @ts-check
// The runtime's entries in the page's feature registry: installing and
// removing models and runtimes, and the install safety preflight.

import { modelFacts } from "../page-facts.js";
import { deleteInstalledModel } from "./model-removal.js";
import { evaluateInstallSafetyPreflight } from "./install-preflight.js";
import {
  appendInstallSafetyPreflight,
  cancelActiveInstall,
  currentInstallSafetySummary,
  installRecommendedModel,
  rescanAfterInstallWith,
  runInstallSafetyPreflight,
} from "./install-flow.js";
import { scanMachine } from "../machine-panel/scan-actions.js";
import { recordInstalled, recordRemoved } from "./model-installs.js";
import { installOllamaRuntime, installWslRuntime } from "./runtime-install.js";

rescanAfterInstallWith(scanMachine);

export const RUNTIME_FUNCTIONS = {
  markOllamaModelInstalled: (ref) => recordInstalled(ref),
  unmarkOllamaModelInstalled: (ref) => recordRemoved(ref),
  evaluateInstallSafetyPreflight: (ref, probe) => evaluateInstallSafetyPreflight(modelFacts(), ref, probe),
  installSafetyPreflightSummary: currentInstallSafetySummary,
  runInstallSafetyPreflight,
  appendInstallSafetyPreflight,
  installRecommendedModel,
  cancelActiveInstall,
  deleteInstalledModel,
  installOllamaRuntime,
  installWslRuntime,
};
