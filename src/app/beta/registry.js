// @ts-check
// The beta tools' entries in the page's feature registry: the activation
// funnel, the app report and self-test, and the recipe evidence.

import {
  activationBuildIdentity,
  activationFunnelSnapshot,
  readActivationFunnel,
  recordActivationMilestone,
  resetActivationFunnel,
  writeActivationFunnel,
} from "./funnel-view.js";
import { betaReportMarkdown, copyBetaReport, runBetaSelfTest, selfTestLine } from "./self-test-view.js";
import {
  benchmarkSpeedFor,
  copyWindowsRecipeEvidence,
  downloadWindowsRecipeEvidence,
  queueWindowsRecipeAutosave,
  windowsRecipeEvidence,
} from "./recipe-view.js";
import { windowsRecipeMissingSteps, windowsRecipeStatus, windowsRecipeStatusKind } from "./recipe-text.js";

export const BETA_FUNCTIONS = {
  // Getter for scripts: the current funnel, whatever they are passed.
  activationFunnel: () => activationFunnelSnapshot(),
  activationBuildIdentity,
  readActivationFunnel,
  writeActivationFunnel,
  recordActivationMilestone,
  resetActivationFunnel,
  activationFunnelSnapshot,
  betaReportMarkdown,
  copyBetaReport,
  runBetaSelfTest,
  selfTestLine,
  windowsRecipeEvidence,
  windowsRecipeMissingSteps,
  windowsRecipeStatus,
  windowsRecipeStatusKind,
  queueWindowsRecipeAutosave,
  copyWindowsRecipeEvidence,
  downloadWindowsRecipeEvidence,
  benchmarkSpeedFor,
};
