// @ts-check
// Confidence, compatibility and probe-source codes as the panels say them.
// Documents, exports and stored records keep the codes; only what is drawn
// on screen is worded. A value with no entry (already French, or a tool's
// own name such as "nvidia-smi") is shown as it is.
import { stringOnly } from "./values.js";

const CONFIDENCE_LABELS = Object.freeze({
  high: "élevée",
  medium: "moyenne",
  mixed: "mixte",
  low: "faible",
  measured: "mesurée",
  estimated: "estimée",
  unknown: "inconnue",
});

const COMPATIBILITY_LABELS = Object.freeze({
  compatible: "compatible",
  probable: "probable",
  unknown: "à confirmer",
  blocked: "bloqué",
});

const SOURCE_LABELS = Object.freeze({
  not_detected: "non détecté",
});


const worded = (table, value, missing) => {
  const code = stringOnly(value).trim();
  if (!code) return missing;
  return Object.hasOwn(table, code) ? table[code] : code;
};

export const confidenceLabel = (value) => worded(CONFIDENCE_LABELS, value, "inconnue");
export const compatibilityLabel = (value) => worded(COMPATIBILITY_LABELS, value, "à confirmer");
export const probeSourceLabel = (value) => worded(SOURCE_LABELS, value, "source inconnue");
