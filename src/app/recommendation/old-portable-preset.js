// @ts-check
// "Vieux PC / portable": the portable profile, the old-laptop field test
// profile, a small model and short prompts in one click. Above the field
// test, whose sheet reads the recommendation, so neither imports the other.

import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { setModelInputs } from "../benchmark/benchmark-view.js";
import { applyUsageProfile, usageProfileModelRef } from "./recommendation-view.js";
import { OLD_PORTABLE_CHAT_PROMPT, oldPortableBenchmarkPrompt } from "./recommendation-text.js";
import { handedIn } from "../shell/handed-in.js";

// The field test's profile, set from the step above, handed in where the
// page is composed.
const handIns = handedIn("recommendation/old-portable-preset", ["setFieldTestProfile"]);
const above = handIns.use;
export const provideOldPortablePresetNeighbours = handIns.provide;

/**
 * @param {HTMLInputElement | HTMLTextAreaElement | null | undefined} element
 * @param {string} value
 */
function setInput(element, value) {
  if (element) element.value = value;
}

export function applyOldPortablePreset() {
  applyUsageProfile("portable");
  above.setFieldTestProfile("old_laptop");
  const model = usageProfileModelRef("portable") || "qwen3:0.6b";
  setModelInputs(model);
  setInput(els.benchmarkPromptInput, oldPortableBenchmarkPrompt());
  setInput(els.chatPromptInput, OLD_PORTABLE_CHAT_PROMPT);
  setStatus("Mode vieux PC / portable prêt : petit modèle, contexte court, preuve locale d'abord", "ok");
}
