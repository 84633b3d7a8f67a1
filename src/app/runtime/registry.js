// @ts-check
// The runtime's entries in the page's feature registry: installing and
// removing models and runtimes, and the install safety preflight.

import { modelFacts } from "../page-facts.js";
import { evaluateInstallSafetyPreflight } from "./install-preflight.js";
import { currentInstallSafetySummary } from "./install-flow.js";

export const RUNTIME_FUNCTIONS = {
  evaluateInstallSafetyPreflight: (ref, probe) => evaluateInstallSafetyPreflight(modelFacts(), ref, probe),
  installSafetyPreflightSummary: currentInstallSafetySummary,
};
