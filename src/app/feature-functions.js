// The one registry of feature page functions that the shell calls: the
// wiring binds controls to them by name, the start-up sequence starts the
// loads and first drawings through it, the automation hook hands them out.
//
// Contract for feature views:
// - Export the function from your own module and add it here under its own
//   name (one import line, one entry). Nothing else needs to change.
// - Each function is called exactly as the wiring describes it: direct
//   listeners pass the arguments written in the wiring table (often none),
//   delegated rules pass the data attribute's value.
// - A name with no entry yet is skipped by start-up and its controls stay
//   disabled with a French title that says so, so an unbuilt feature is never
//   a silent dead button.
// - Shell services to import instead of re-implementing: `els` and `$`
//   (./shell/elements.js), `setStatus` (./shell/status.js),
//   `revealWorkspacePanel` and `revealWorkspaceFeature` (./shell/navigation.js),
//   the console helpers (./shell/operation-console.js), the per-panel flags and
//   account values (`pageVars`, ./shell/page-vars.js), `askConfirmation`
//   (./shell/confirm.js) and the demo fixtures (./demo/fixtures.js).

import { MODEL_FUNCTIONS } from "./models/registry.js";
import { MACHINE_FUNCTIONS } from "./machine/registry.js";
import { EVIDENCE_FUNCTIONS } from "./evidence/registry.js";

export const FEATURE_FUNCTIONS = {
  ...MODEL_FUNCTIONS,
  ...MACHINE_FUNCTIONS,
  ...EVIDENCE_FUNCTIONS,
};

// The function registered under `name`, or undefined while none is.
export function featureFunction(name) {
  if (!Object.prototype.hasOwnProperty.call(FEATURE_FUNCTIONS, name)) return undefined;
  const fn = FEATURE_FUNCTIONS[name];
  return typeof fn === "function" ? fn : undefined;
}

export function hasFeature(name) {
  return featureFunction(name) !== undefined;
}

// Calls the registered function, or does nothing while none is registered.
export function callFeature(name, ...args) {
  const fn = featureFunction(name);
  return fn ? fn(...args) : undefined;
}
