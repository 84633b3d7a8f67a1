// @ts-check
// Words shared by the board observer and the work card composer: the short
// form of a digest and the board's words for what a card contract lacks.

// First 14 and last 8 characters around "…", or "non disponible".
export function shortDigest(digest) {
  if (typeof digest !== "string" || digest.length === 0) return "non disponible";
  return `${digest.slice(0, 14)}…${digest.slice(-8)}`;
}

const MISSING_LABELS = {
  context: "contexte",
  acceptance_checks: "critères d'acceptation",
  permission_boundary: "limites d'autorisation",
};

const label = (table, value) => (Object.prototype.hasOwnProperty.call(table, value) ? table[value] : String(value));

export const missingLabel = (value) => label(MISSING_LABELS, value);

export function labelOf(table, value) {
  return label(table, value);
}

export const textList = (value) => (Array.isArray(value) ? value.filter((item) => typeof item === "string") : []);
