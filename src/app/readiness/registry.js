// @ts-check
// The readiness report and the passport state's entries in the page's
// feature registry.

import { callFeature } from "../feature-functions.js";
import { readinessReport } from "./report-sources.js";
import { readinessArenaLabel, readinessMarkdown, readinessSummaryText } from "./report-text.js";
import {
  capabilityPassportIsCurrent,
  capabilityPassportSourceRevision,
  capabilityPassportSummary,
  invalidateCapabilityPassport,
} from "./passport-live.js";
import {
  copyReadinessReport,
  copyReadinessSummary,
  renderProofCardDigest,
  renderReadinessPanel,
  saveReadinessToAccount,
  saveReadinessToMemory,
  shareReadinessReport,
  syncReadinessControls,
} from "./panel-view.js";
import { proofCardRenderKey, proofMeasuredAtLabel } from "./panel-text.js";
import { premiumReportHtml, printPremiumReport } from "./print-view.js";
import { pdfExcerpt, pdfMetricBar } from "./print-report.js";

const tuningLabel = (tuning) => callFeature("modelAutopilotTuningLabel", tuning) ?? "";

export const READINESS_FUNCTIONS = {
  readinessReport,
  readinessMarkdown: (report = readinessReport()) => readinessMarkdown(report, { tuningLabel }),
  readinessArenaLabel: (report = readinessReport()) => readinessArenaLabel(report),
  readinessSummaryText: (report = readinessReport()) => readinessSummaryText(report),
  capabilityPassportSourceRevision,
  capabilityPassportIsCurrent,
  capabilityPassportSummary,
  invalidateCapabilityPassport,
  renderReadinessPanel,
  syncReadinessControls,
  proofMeasuredAtLabel,
  proofCardRenderKey,
  renderProofCardDigest,
  copyReadinessSummary,
  copyReadinessReport,
  saveReadinessToMemory,
  saveReadinessToAccount,
  shareReadinessReport,
  premiumReportHtml,
  // Getters for scripts: the current document, whatever they are passed.
  readiness: () => readinessReport(),
  pdfHtml: () => premiumReportHtml(),
  printPremiumReport,
  pdfExcerpt,
  pdfMetricBar,
};
