// @ts-check
// The model the machine views recommend after the light test, as the model
// views need it: its reference, title and fit.

import { modelFacts } from "../page-facts.js";
import { actionableOllamaRef, modelTitle } from "./model-scan-facts.js";
import { modelInfo } from "./model-info.js";
import { handedIn } from "../shell/handed-in.js";

// The machine views' recommendation, read from the step above, handed in
// where the page is composed.
const handIns = handedIn("ollama/recommended", ["topRecommendedModel"]);
const above = handIns.use;
export const provideRecommendedNeighbours = handIns.provide;

// The machine views build their context from the prepare flow, and the flow
// asks them for the recommended model: while that question is asked, the
// flow they build for it goes without the recommendation instead of recursing.
let askingRecommendation = false;

export function recommendedFacts() {
  if (askingRecommendation) return { ref: "", title: "", fit: "" };
  askingRecommendation = true;
  let entry;
  try {
    entry = above.topRecommendedModel();
  } finally {
    askingRecommendation = false;
  }
  if (!entry || typeof entry !== "object") return { ref: "", title: "", fit: "" };
  const ref = actionableOllamaRef(modelFacts(), entry);
  const info = modelInfo(modelFacts(), ref);
  return { ref, title: modelTitle(entry), fit: info?.fit || "" };
}
