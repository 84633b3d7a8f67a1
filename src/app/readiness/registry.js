// @ts-check
// The readiness report and the passport state's entries in the page's
// feature registry.

import { readinessReport } from "./report-sources.js";
import { capabilityPassportSummary } from "./passport-currency.js";
import { premiumReportHtml } from "./print-view.js";

export const READINESS_FUNCTIONS = {
  capabilityPassportSummary,
  // Getters for scripts: the current document, whatever they are passed.
  readiness: () => readinessReport(),
  pdfHtml: () => premiumReportHtml(),
};
