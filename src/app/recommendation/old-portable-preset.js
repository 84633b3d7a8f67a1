// @ts-check
// "Vieux PC / portable": the portable profile, the old-laptop field test
// profile, a small model and short prompts in one click. Above the field
// test, whose sheet reads the recommendation, so neither imports the other.

import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { renderBenchmarkPreflight } from "../benchmark/preflight-view.js";
import { setFieldTestProfile } from "../field-test/field-test-actions.js";
import { applyUsageProfile, usageProfileModelRef } from "./recommendation-view.js";
import { OLD_PORTABLE_CHAT_PROMPT, oldPortableBenchmarkPrompt } from "./recommendation-text.js";

/**
 * @param {HTMLInputElement | HTMLTextAreaElement | null | undefined} element
 * @param {string} value
 */
function setInput(element, value) {
  if (element) element.value = value;
}

export function applyOldPortablePreset() {
  applyUsageProfile("portable");
  setFieldTestProfile("old_laptop");
  const model = usageProfileModelRef("portable") || "qwen3:0.6b";
  setInput(els.benchmarkModelInput, model);
  setInput(els.chatModelInput, model);
  setInput(els.benchmarkPromptInput, oldPortableBenchmarkPrompt());
  setInput(els.chatPromptInput, OLD_PORTABLE_CHAT_PROMPT);
  renderBenchmarkPreflight();
  setStatus("Mode vieux PC / portable prêt : petit modèle, contexte court, preuve locale d'abord", "ok");
}
