// @ts-check
// The recommendation engine's and the usage profile's entries in the page's
// feature registry.
import { applyOldPortablePreset } from "./old-portable-preset.js";
import {
  applyUsageProfile,
  currentUsageProfile,
  demoRecommendationOutput,
  evaluateRecommendationProof,
  readUsageProfileKey,
  recommendationCandidateResources,
  recommendationDecision,
  recommendationEngineCandidates,
  recommendationEnginePrompt,
  recommendationReportSnapshot,
  recommendationResourceScore,
  recommendationResultScore,
  recommendationRunMatchesCurrentMachine,
  renderRecommendationEngine,
  runRecommendationEngine,
  usageProfileModelRef,
  usageProfilePack,
  useUsageProfilePack,
  writeRecommendationRun,
} from "./recommendation-view.js";
import { readRecommendationRun } from "./recommendation-run.js";

export const RECOMMENDATION_FUNCTIONS = {
  readUsageProfileKey,
  currentUsageProfile,
  readRecommendationRun,
  writeRecommendationRun,
  recommendationRunMatchesCurrentMachine,
  recommendationEngineCandidates,
  recommendationCandidateResources,
  recommendationResourceScore,
  recommendationResultScore,
  recommendationDecision,
  recommendationReportSnapshot,
  recommendationEnginePrompt,
  evaluateRecommendationProof,
  demoRecommendationOutput,
  runRecommendationEngine,
  usageProfileModelRef,
  usageProfilePack,
  applyUsageProfile,
  useUsageProfilePack,
  applyOldPortablePreset,
  renderRecommendationEngine,
};
