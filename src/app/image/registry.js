// @ts-check
// The image views' entries in the page's feature table.
import { state } from "../bootstrap.js";
import { resetImageBenchmarkPlan } from "./input-resets.js";
import { probeImageRuntime, renderImageRuntimeProbe } from "./probe-view.js";
import { cancelPendingImageBenchmark, clearImageBenchmarkPolling, imageBenchmarkRunIsActive, prepareImageBenchmark, renderImageBenchmark, runImageBenchmark } from "./image-benchmark-view.js";
import { imageBenchmarkPlanSummary, imageBenchmarkRunSummary } from "./image-benchmark-text.js";
import { imageRuntimeProbeSummary } from "./probe-text.js";
import { assessImageReadiness, launchImageInstallHandoff, prepareImageInstallHandoff } from "./readiness-flow.js";
import { imageInstallHandoffSummary, imageReadinessSummary } from "./readiness-text.js";
import { renderImageInstallHandoff, renderImageReadinessPanel } from "./readiness-view.js";
import {
  exportImageWorkflowPack,
  inspectImageModelLibrary,
  loadImageModelCatalog,
  prepareImageModelInstall,
  removeImageCatalogModel,
  verifyImageCatalogModel,
} from "./library-flow.js";
import { cancelImageModelDownload, startImageModelInstall } from "./library-download.js";
import { clearImageModelDownloadPolling, imageModelLibraryReportSnapshot, renderImageModelLibrary, setImageModelLibraryTab } from "./library-view.js";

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
  prepareImageBenchmark,
  renderImageBenchmark,
  imageBenchmarkPlanSummary: (doc = state.imageBenchmarkPlan) => imageBenchmarkPlanSummary(doc),
  runImageBenchmark,
  cancelPendingImageBenchmark,
  clearImageBenchmarkPolling,
  imageBenchmarkRunIsActive,
  imageBenchmarkRunSummary: (doc = state.imageBenchmarkRun) => imageBenchmarkRunSummary(doc),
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
  imageModelLibraryReportSnapshot,
  clearImageModelDownloadPolling,
};
