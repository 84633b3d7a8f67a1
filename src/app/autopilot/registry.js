// @ts-check
// The model autopilot's entries in the page's feature registry.
import {
  applyModelAutopilotRecommendation,
  modelAutopilotCandidates,
  modelAutopilotSnapshot,
  rollbackModelAutopilotProfile,
  scoreModelAutopilotResults,
} from "./autopilot-view.js";

export const AUTOPILOT_FUNCTIONS = {
  applyModelAutopilotRecommendation,
  rollbackModelAutopilotProfile,
  modelAutopilotSnapshot,
  modelAutopilotCandidates,
  scoreModelAutopilotResults,
};
