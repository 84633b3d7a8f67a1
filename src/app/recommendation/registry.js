// @ts-check
// The recommendation engine's and the usage profile's entries in the page's
// feature registry.
import {
  demoRecommendationOutput,
  evaluateRecommendationProof,
  recommendationDecision,
  recommendationEngineCandidates,
  recommendationEnginePrompt,
} from "./recommendation-view.js";

export const RECOMMENDATION_FUNCTIONS = {
  recommendationEngineCandidates,
  recommendationDecision,
  recommendationEnginePrompt,
  evaluateRecommendationProof,
  demoRecommendationOutput,
};
