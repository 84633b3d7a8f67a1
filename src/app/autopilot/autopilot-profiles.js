// @ts-check
// The tuning profiles the user applied, one per model, runtime and machine,
// kept in page storage. The benchmark and the chat read the active one for
// the model they run, so this reader stays apart from the autopilot panel.
import { modelFacts } from "../page-facts.js";
import { pageStore } from "../page-store.js";
import { readStoredText, removeStorage, writeStorage } from "../shell/page-storage.js";
import { ollamaActionRef } from "../ollama/model-refs.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import * as text from "./autopilot-text.js";
import { readScan } from "../machine/machine-slices.js";

export const STORE_KEY = "kelvanor.localTarvelo.modelAutopilotProfiles.v1";

const profilesWriter = pageStore.writer("modelAutopilotProfiles");

// The applied profiles as this page last wrote them, else as page storage
// holds them.
export function readStore() {
  return profilesWriter.get() ?? text.readModelAutopilotStore(readStoredText(STORE_KEY));
}

// Keeps the profiles in page storage, then on the page, which redraws the
// views that quote them; answers false when the storage refused them.
/** @param {object} store */
export function writeStore(store) {
  if (!writeStorage(STORE_KEY, JSON.stringify(store))) return false;
  profilesWriter.set(store);
  return true;
}

// Forgets every applied profile, in page storage and on the page.
export function forgetModelAutopilotProfiles() {
  removeStorage(STORE_KEY);
  profilesWriter.set(null);
}

/** @param {string} model */
export function modelAutopilotBindingKey(model) {
  const facts = modelFacts();
  const ref = ollamaActionRef(facts, model);
  return text.modelAutopilotBindingKey(readScan()?.machine_key, defaultOllamaRuntime(facts, ref), ref);
}

/** @param {string} model */
export function activeModelAutopilotProfile(model) {
  const binding = readStore().profiles[modelAutopilotBindingKey(model)];
  const active = binding?.active;
  return active && typeof active === "object" && active.tuning && typeof active.tuning === "object" ? active : null;
}

// What a benchmark or chat request of `model` merges in: its active tuning.
/** @param {string} model */
export function modelAutopilotTuningPayload(model) {
  const active = activeModelAutopilotProfile(model);
  return active ? { tuning: { ...active.tuning } } : {};
}

/** @param {import("../shell/store.js").View} view */
export function watchModelAutopilotProfiles(view) {
  return pageStore.slice("modelAutopilotProfiles").subscribe(view);
}
