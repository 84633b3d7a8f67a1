// @ts-check
// The image views' entries in the page's feature table.
import { renderImageRuntimeProbe } from "./probe-view.js";
import { demoImageRuntimeProbe, imageRuntimeProbeSummary } from "./probe-text.js";
import { imageRuntimeProbeRequest } from "./probe-port-field.js";
import {
  imageInstallHandoffRequest,
  imageInstallHandoffSummary,
  imageReadinessRequest,
  imageReadinessSummary,
} from "./readiness-text.js";
import { renderImageInstallHandoff, renderImageReadinessPanel } from "./readiness-view.js";
import { imageReadiness, imageRuntimeProbe, imageValues } from "./image-values.js";

export const IMAGE_FUNCTIONS = {
  renderImageReadinessPanel,
  renderImageInstallHandoff,
  imageReadinessSummary: (doc = imageReadiness()) => imageReadinessSummary(doc),
  imageInstallHandoffSummary: (doc = imageValues.handoff) => imageInstallHandoffSummary(doc),
  renderImageRuntimeProbe,
  imageRuntimeProbeSummary: (doc = imageRuntimeProbe()) => imageRuntimeProbeSummary(doc),
  imageReadinessRequest,
  imageInstallHandoffRequest,
  imageRuntimeProbeRequest,
  demoImageRuntimeProbe,
};
