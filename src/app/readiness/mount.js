// @ts-check
// The readiness feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { printPremiumReport } from "./print-view.js";
import { copyReadinessReport, copyReadinessSummary, saveReadinessToAccount, saveReadinessToMemory, shareReadinessReport } from "./report-actions.js";
import { followReportSourcesAbove } from "./report-follow.js";
import { providePanelViewNeighbours } from "./panel-view.js";
import { provideImageSummaries } from "./image-summaries.js";
import { providePassportLiveNeighbours } from "./passport-live.js";
import { provideReportActionsNeighbours } from "./report-actions.js";
import { provideReportSourcesNeighbours } from "./report-sources.js";
import { provideReportTextNeighbours } from "./report-text.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const READINESS_CONTROLS = [
  [["pdfDigitalTwinBtn", "pdfReportBtn", "pdfReadinessBtn"], "click", printPremiumReport],
  [["copyReadinessSummaryBtn"], "click", copyReadinessSummary],
  [["copyReadinessBtn"], "click", copyReadinessReport],
  [["saveReadinessMemoryBtn"], "click", saveReadinessToMemory],
  [["saveReadinessAccountBtn"], "click", saveReadinessToAccount],
  [["shareReadinessBtn"], "click", shareReadinessReport],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountReadiness(handed) {
  bindControls(READINESS_CONTROLS);
  followReportSourcesAbove(handed.sourcesAbove);
  provideReportActionsNeighbours(handed.reportActions);
  provideReportSourcesNeighbours(handed.reportSources);
  provideReportTextNeighbours(handed.reportText);
  providePanelViewNeighbours(handed.panelView);
  provideImageSummaries(handed.imageSummaries);
  providePassportLiveNeighbours(handed.passportLive);
}
