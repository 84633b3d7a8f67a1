// @ts-check
// The models the arena would compare on this machine: the catalog's ranked
// models, and those of them already installed. Apart from the panel so that
// the reports can count them without importing it.

import { actionableOllamaRef, extractModels } from "../ollama/model-scan-facts.js";
import { sortRecommendedModels } from "../machine-panel/machine-now.js";
import * as text from "./arena-text.js";
import { modelFacts } from "../page-facts.js";
import { readCompatibility } from "../machine/machine-slices.js";

function rankedCatalog() {
  const models = extractModels(readCompatibility());
  const sorted = sortRecommendedModels(models);
  return Array.isArray(sorted) ? sorted : models;
}

export function arenaCandidatePool() {
  const facts = modelFacts();
  return text.arenaCandidatePool(facts, rankedCatalog(), (model) => actionableOllamaRef(facts, model));
}

export function arenaCandidates() {
  return arenaCandidatePool().slice(0, 6);
}

export function arenaInstalledCandidates(limit = 3) {
  return text.arenaInstalledCandidates(modelFacts(), arenaCandidatePool(), limit);
}
