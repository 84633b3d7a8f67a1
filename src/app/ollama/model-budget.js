// @ts-check
// How big a model is, how much free space a pull needs and how long a
// benchmark may take. Estimates only: Ollama exposes the real size once the
// manifest is pulled.

import { normalizeOllamaRef, scanIndex } from "./model-refs.js";
import { catalogModelForOllamaRef, effectiveModelMemoryGb } from "./model-scan-facts.js";
/** @typedef {import("../page-facts.js").ModelFacts} ModelFacts */

export function roundTenth(value) {
  return Math.round(value * 10) / 10;
}

function positive(value) {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() ? Number(value) : NaN;
  return Number.isFinite(number) && number > 0 ? number : null;
}

/** @type {Array<[string[], string]>} */
const SIZE_LABELS = [
  [["nous-hermes2-mixtral", "8x7b"], "26 Go (Q4_0)"],
  [["70b"], "40 Go ou plus"],
  [["32b"], "18-24 Go"],
  [["14b"], "8-12 Go"],
  [["8b", "7b"], "4-6 Go"],
  [["4b"], "2-4 Go"],
  [["0.6b", "1.7b"], "moins de 2 Go"],
  [["3b", "1.5b"], "1-3 Go"],
];

export function estimatedModelSizeLabel(ref) {
  const text = String(ref ?? "").toLowerCase();
  const row = SIZE_LABELS.find(([needles]) => needles.some((needle) => text.includes(needle)));
  return row ? row[1] : "taille variable";
}

// Q4 weights take about 0.64 GB per billion parameters.
export function fallbackInstallModelSizeGb(value) {
  const ref = normalizeOllamaRef(value);
  if (/0[._-]?6b/.test(ref)) return 0.6;
  if (ref.includes("8x7b")) return 26;
  const match = ref.match(/(?:^|[:/_-])(\d+(?:\.\d+)?)b(?![a-z0-9])/) || ref.match(/(\d+(?:\.\d+)?)b/);
  const count = match ? Number(match[1]) : NaN;
  if (!Number.isFinite(count) || count <= 0) return null;
  return Math.max(0.5, roundTenth(count * 0.64));
}

/** @param {ModelFacts} facts */
function installedSizeGb(facts, ref) {
  for (const model of scanIndex(facts).entries(ref)) {
    const size = positive(model.size_gb);
    if (size !== null) return size;
  }
  return null;
}

/** @param {ModelFacts} facts */
export function modelInstallSizeBudget(facts, ref) {
  /** @type {Array<[number | null, string]>} */
  const candidates = [
    [installedSizeGb(facts, ref), "installed_model_size"],
    [positive(catalogModelForOllamaRef(facts, ref)?.vram_q4), "catalog_q4_proxy"],
    [positive(fallbackInstallModelSizeGb(ref)), "parameter_count_estimate"],
  ];
  const found = candidates.find(([size]) => size !== null);
  if (!found) {
    return { estimated_download_gb: null, estimated_upper_gb: null, reserve_gb: 8, required_free_gb: null, source: "unknown" };
  }
  const [estimate, source] = found;
  const upper = roundTenth(Math.max(estimate + 0.4, estimate * 1.18));
  const reserve = estimate <= 1 ? 3 : estimate <= 10 ? 6 : 10;
  return {
    estimated_download_gb: roundTenth(estimate),
    estimated_upper_gb: upper,
    reserve_gb: reserve,
    required_free_gb: roundTenth(upper + reserve),
    source,
  };
}

// Heavy models that spill out of the GPU take long to load, so their
// measurement window is wider.
/** @param {ModelFacts} facts */
export function benchmarkTimeoutSeconds(facts, ref) {
  const size = modelInstallSizeBudget(facts, ref).estimated_download_gb ?? 0;
  const memory = effectiveModelMemoryGb(facts?.scan);
  if (size >= 24 && memory > 0 && size > 0.9 * memory) return 120;
  if (size >= 20) return 90;
  return 45;
}
