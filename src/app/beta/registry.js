// @ts-check
// The beta tools' entries in the page's feature registry: the activation
// funnel, the app report and self-test, and the recipe evidence.

import { activationFunnelSnapshot, recordActivationMilestone, resetActivationFunnel } from "./funnel-view.js";

export const BETA_FUNCTIONS = {
  // Getter for scripts: the current funnel, whatever they are passed.
  activationFunnel: () => activationFunnelSnapshot(),
  recordActivationMilestone,
  resetActivationFunnel,
};
