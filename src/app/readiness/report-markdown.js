// @ts-check
// The readiness report as the Markdown section the exports embed, with the
// autopilot's tuning written in its own words.

import { modelAutopilotTuningLabel } from "../autopilot/autopilot-view.js";
import { readinessMarkdown } from "./report-text.js";
import { readinessReport } from "./report-sources.js";

/** @param {unknown} tuning */
export const readinessTuningLabel = (tuning) => modelAutopilotTuningLabel(tuning) ?? "";

export function currentReadinessMarkdown(report = readinessReport()) {
  return readinessMarkdown(report, { tuningLabel: readinessTuningLabel });
}
