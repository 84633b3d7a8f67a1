// @ts-check
// The runtime's entries in the page's feature registry: installing and
// removing models and runtimes, and the install safety preflight.

import { modelFacts } from "../page-facts.js";
import { evaluateInstallSafetyPreflight } from "./install-preflight.js";
import { currentInstallSafetySummary, rescanAfterInstallWith } from "./install-flow.js";
import { scanMachine } from "../machine-panel/scan-actions.js";

rescanAfterInstallWith(scanMachine);

export const RUNTIME_FUNCTIONS = {
  evaluateInstallSafetyPreflight: (ref, probe) => evaluateInstallSafetyPreflight(modelFacts(), ref, probe),
  installSafetyPreflightSummary: currentInstallSafetySummary,
};
