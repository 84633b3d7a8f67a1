// @ts-check
// The image views' entries in the page's feature table.
import { resetImageBenchmarkPlan } from "./input-resets.js";
import { probeImageRuntime, renderImageRuntimeProbe } from "./probe-view.js";
import { cancelPendingImageBenchmark, clearImageBenchmarkPolling, imageBenchmarkRunIsActive, pollImageBenchmark, prepareImageBenchmark, renderImageBenchmark, runImageBenchmark, scheduleImageBenchmarkPoll } from "./image-benchmark-view.js";
import { imageBenchmarkPlanSummary, imageBenchmarkRunSummary } from "./image-benchmark-text.js";
import { demoImageRuntimeProbe, imageRuntimeProbeSummary } from "./probe-text.js";
import { imageRuntimeProbeRequest } from "./probe-port-field.js";
import { assessImageReadiness, launchImageInstallHandoff, prepareImageInstallHandoff } from "./readiness-flow.js";
import { imageInstallHandoffRequest, imageInstallHandoffSummary, imageReadinessRequest, imageReadinessSummary } from "./readiness-text.js";
import { renderImageInstallHandoff, renderImageReadinessPanel } from "./readiness-view.js";
import {
  exportImageWorkflowPack,
  inspectImageModelLibrary,
  loadImageModelCatalog,
  prepareImageModelInstall,
  removeImageCatalogModel,
  verifyImageCatalogModel,
} from "./library-flow.js";
import { cancelImageModelDownload, pollImageModelDownload, scheduleImageModelDownloadPoll, startImageModelInstall } from "./library-download.js";
import { clearImageModelDownloadPolling, imageModelLibraryReportSnapshot, renderImageModelLibrary, setImageModelLibraryTab } from "./library-view.js";
import { imageBenchmarkRun, imageReadiness, imageRuntimeProbe, imageValues } from "./image-values.js";

export const IMAGE_FUNCTIONS = {
  resetImageBenchmarkPlan,
  assessImageReadiness,
  prepareImageInstallHandoff,
  launchImageInstallHandoff,
  renderImageReadinessPanel,
  renderImageInstallHandoff,
  imageReadinessSummary: (doc = imageReadiness()) => imageReadinessSummary(doc),
  imageInstallHandoffSummary: (doc = imageValues.handoff) => imageInstallHandoffSummary(doc),
  probeImageRuntime,
  renderImageRuntimeProbe,
  imageRuntimeProbeSummary: (doc = imageRuntimeProbe()) => imageRuntimeProbeSummary(doc),
  imageReadinessRequest,
  imageInstallHandoffRequest,
  imageRuntimeProbeRequest,
  demoImageRuntimeProbe,
  prepareImageBenchmark,
  renderImageBenchmark,
  imageBenchmarkPlanSummary: (doc = imageValues.benchmarkPlan) => imageBenchmarkPlanSummary(doc),
  runImageBenchmark,
  cancelPendingImageBenchmark,
  scheduleImageBenchmarkPoll,
  pollImageBenchmark,
  clearImageBenchmarkPolling,
  imageBenchmarkRunIsActive,
  imageBenchmarkRunSummary: (doc = imageBenchmarkRun()) => imageBenchmarkRunSummary(doc),
  renderImageModelLibrary,
  setImageModelLibraryTab,
  loadImageModelCatalog,
  inspectImageModelLibrary,
  prepareImageModelInstall,
  verifyImageCatalogModel,
  removeImageCatalogModel,
  exportImageWorkflowPack,
  startImageModelInstall,
  cancelImageModelDownload,
  scheduleImageModelDownloadPoll,
  pollImageModelDownload,
  imageModelLibraryReportSnapshot,
  clearImageModelDownloadPolling,
};
