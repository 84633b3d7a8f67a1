// @ts-check
// The readiness report and the passport state's entries in the page's
// feature registry.

import { readinessReport } from "./report-sources.js";
import { readinessArenaLabel, readinessSummaryText } from "./report-text.js";
import { currentReadinessMarkdown } from "./report-markdown.js";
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

export const READINESS_FUNCTIONS = {
  readinessReport,
  readinessMarkdown: currentReadinessMarkdown,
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
