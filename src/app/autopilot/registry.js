// @ts-check
// The model autopilot's entries in the page's feature registry.
import {
  activeModelAutopilotProfile,
  applyModelAutopilotRecommendation,
  modelAutopilotBindingKey,
  modelAutopilotCandidates,
  modelAutopilotSnapshot,
  modelAutopilotTuningLabel,
  modelAutopilotTuningPayload,
  renderModelAutopilot,
  rollbackModelAutopilotProfile,
  runModelAutopilot,
  scoreModelAutopilotResults,
} from "./autopilot-view.js";

export const AUTOPILOT_FUNCTIONS = {
  runModelAutopilot,
  applyModelAutopilotRecommendation,
  rollbackModelAutopilotProfile,
  renderModelAutopilot,
  activeModelAutopilotProfile,
  modelAutopilotTuningPayload,
  modelAutopilotTuningLabel,
  modelAutopilotSnapshot,
  modelAutopilotBindingKey,
  modelAutopilotCandidates,
  scoreModelAutopilotResults,
};
