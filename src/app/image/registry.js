// The image views' entries in the page's feature table.
import { state } from "../bootstrap.js";
import { resetImageBenchmarkPlan } from "./input-resets.js";
import { probeImageRuntime, renderImageRuntimeProbe } from "./probe-view.js";
import { imageRuntimeProbeSummary } from "./probe-text.js";
import { assessImageReadiness, launchImageInstallHandoff, prepareImageInstallHandoff } from "./readiness-flow.js";
import { imageInstallHandoffSummary, imageReadinessSummary } from "./readiness-text.js";
import { renderImageInstallHandoff, renderImageReadinessPanel } from "./readiness-view.js";

export const IMAGE_FUNCTIONS = {
  resetImageBenchmarkPlan,
  assessImageReadiness,
  prepareImageInstallHandoff,
  launchImageInstallHandoff,
  renderImageReadinessPanel,
  renderImageInstallHandoff,
  imageReadinessSummary: (doc = state.imageReadiness) => imageReadinessSummary(doc),
  imageInstallHandoffSummary: (doc = state.imageInstallHandoff) => imageInstallHandoffSummary(doc),
  probeImageRuntime,
  renderImageRuntimeProbe,
  imageRuntimeProbeSummary: (doc = state.imageRuntimeProbe) => imageRuntimeProbeSummary(doc),
};
