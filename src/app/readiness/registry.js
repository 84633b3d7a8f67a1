// @ts-check
// The readiness report and the passport state's entries in the page's
// feature registry.

import { readinessReport } from "./report-sources.js";
import { readinessArenaLabel, readinessSummaryText } from "./report-text.js";
import { currentReadinessMarkdown } from "./report-markdown.js";
import { capabilityPassportIsCurrent, capabilityPassportSourceRevision, capabilityPassportSummary } from "./passport-currency.js";
import { invalidateCapabilityPassport } from "./passport-live.js";
import {
  renderProofCardDigest,
  renderReadinessPanel,
  syncReadinessControls,
} from "./panel-view.js";
import { copyReadinessReport, copyReadinessSummary, saveReadinessToAccount, saveReadinessToMemory, shareReadinessReport } from "./report-actions.js";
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
