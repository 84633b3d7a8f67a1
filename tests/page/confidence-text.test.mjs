// Codes that reach a panel are worded in French; values that are already
// words, or a tool's own name, pass unchanged; an empty value is said in words.
import assert from "node:assert/strict";
import { test } from "node:test";
import { compatibilityLabel, confidenceLabel, probeSourceLabel } from "../../src/app/shell/confidence-text.js";

test("codes read as French words on screen", () => {
  const cases = [
    [confidenceLabel, "high", "élevée"],
    [confidenceLabel, "mixed", "mixte"],
    [confidenceLabel, "low", "faible"],
    [confidenceLabel, "estimated", "estimée"],
    [confidenceLabel, "measured", "mesurée"],
    [confidenceLabel, "élevée", "élevée"],
    [confidenceLabel, "", "inconnue"],
    [confidenceLabel, null, "inconnue"],
    [confidenceLabel, "constructor", "constructor"],
    [compatibilityLabel, "compatible", "compatible"],
    [compatibilityLabel, "unknown", "à confirmer"],
    [compatibilityLabel, "blocked", "bloqué"],
    [compatibilityLabel, undefined, "à confirmer"],
    [probeSourceLabel, "not_detected", "non détecté"],
    [probeSourceLabel, "nvidia-smi", "nvidia-smi"],
    [probeSourceLabel, "", "source inconnue"],
  ];
  for (const [label, code, expected] of cases) assert.equal(label(code), expected, `${label.name}(${code})`);
});
