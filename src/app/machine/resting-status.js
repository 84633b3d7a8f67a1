// @ts-check
// The status line at rest: what the analysis has reached, when no action has
// said anything of its own. A result or a failure stays until the next
// message, so a resting text only ever replaces another resting text (or the
// document's first words, before the page said anything).

export const RESTING_STATUS = Object.freeze({
  verdict: "Analyse prête : matériel et modèles détectés",
  scan: "Scan terminé : recommandations à charger",
  error: "Analyse à relancer",
  idle: "Prêt à analyser ce PC",
});

// Nothing said yet counts as rest: the document's own first words go too.
const RESTING_TEXTS = new Set([...Object.values(RESTING_STATUS), ""]);

/**
 * @param {{ scan: unknown, compatibility: unknown, compatibilityError?: unknown, analysisError?: unknown }} facts
 * @returns {string}
 */
export function restingStatusText({ scan, compatibility, compatibilityError, analysisError }) {
  if (scan && compatibility && !compatibilityError) return RESTING_STATUS.verdict;
  if (scan) return RESTING_STATUS.scan;
  if (analysisError) return RESTING_STATUS.error;
  return RESTING_STATUS.idle;
}

/**
 * The text the status line takes now, or null when it keeps what it shows.
 * @param {{ text: string, failure: boolean }} line
 * @param {string} resting
 * @returns {string | null}
 */
export function restingStatusUpdate(line, resting) {
  if (line.failure || !RESTING_TEXTS.has(line.text.trim()) || line.text === resting) return null;
  return resting;
}
