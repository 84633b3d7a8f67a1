// @ts-check
// The browser demo's answer to a benchmark request: the shell's fixed
// measurement, with the answer a protocol expects so its scoring has
// something real to read.

import { PRIVATE_WORKLOAD_PROTOCOL, demoPrivateWorkloadPreview } from "../private-tests/private-workload-text.js";
import { RECOMMENDATION_PROTOCOL, demoRecommendationOutput, recommendationProfileOfPrompt } from "../recommendation/recommendation-text.js";
import { ARENA_OBJECTIVE_PROTOCOL } from "../arena/arena-scoring.js";

// The arena's micro-test answered as a capable model would: an answer that
// proves nothing wins nothing, and the demo's campaign has a winner to show.
const ARENA_ANSWER = JSON.stringify({
  instruction: "Code BLEU-47 confirmé",
  memory: "RIVIERE-29",
  calculation: 42,
  correction: "La VRAM accélère l'inférence locale.",
  action: "Tester puis comparer deux modèles.",
});

const PREVIEWS = {
  [ARENA_OBJECTIVE_PROTOCOL]: () => ARENA_ANSWER,
  [PRIVATE_WORKLOAD_PROTOCOL]: (request) => demoPrivateWorkloadPreview(request?.prompt),
  [RECOMMENDATION_PROTOCOL]: (request) => demoRecommendationOutput(recommendationProfileOfPrompt(request?.prompt)),
};

export function demoBenchmarkAnswer(request, demoBenchmark) {
  const answer = { ...demoBenchmark(request?.model), execution_mode: request?.force_cpu ? "cpu" : "auto" };
  const preview = PREVIEWS[request?.protocol];
  return preview ? { ...answer, output_preview: preview(request) } : answer;
}
