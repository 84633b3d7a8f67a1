// @ts-check
// The words and choices of the kept journey, apart from the page: which
// steps come back after a restart, and what the user reads about them.

// Each kept step with the words for it once it came back.
export const KEPT_STEP_LABELS = Object.freeze({
  scan: "le dernier scan",
  compatibility: "le diagnostic Kelvanor",
  image_benchmark: "le benchmark IA Image",
  planka_board: "l'adresse et le board Planka",
  board_observer: "l'observation du board",
  workstack_composer: "le plan compilé",
  capability_router: "le routage",
  tolvenar_experiment: "l'expérience Tolvenar et son choix de stacks",
});

// The Planka fields as they may be kept: the address and the board id, never
// the key typed beside them. Null when both are empty.
/** @param {{ url?: unknown, boardId?: unknown }} fields */
export function keptPlankaBoard(fields) {
  const url = typeof fields.url === "string" ? fields.url.trim() : "";
  const boardId = typeof fields.boardId === "string" ? fields.boardId.trim() : "";
  if (!url && !boardId) return null;
  return { base_url: url, board_id: boardId };
}

/** @param {unknown} value */
export function plankaFieldsFrom(value) {
  const record = value && typeof value === "object" ? /** @type {any} */ (value) : {};
  return {
    url: typeof record.base_url === "string" ? record.base_url : "",
    boardId: typeof record.board_id === "string" ? record.board_id : "",
  };
}

/** @param {string[]} names */
function listed(names) {
  const words = names.map((name) => KEPT_STEP_LABELS[name] ?? name);
  if (words.length <= 1) return words.join("");
  return `${words.slice(0, -1).join(", ")} et ${words[words.length - 1]}`;
}

// The status line after the kept journey was read at start: what came back,
// what did not and why; "" when nothing was kept.
/**
 * @param {{ restored: string[], refused: Record<string, string>, error?: string }} outcome
 * @returns {{ text: string, tone: string }}
 */
export function resumedJourneyStatus(outcome) {
  if (outcome.error) return { text: outcome.error, tone: "warn" };
  const reasons = Object.values(outcome.refused ?? {});
  const parts = [];
  if (outcome.restored.length > 0) parts.push(`Parcours repris après redémarrage : ${listed(outcome.restored)}.`);
  if (reasons.length > 0) parts.push(`Non repris : ${reasons.join(" ")}`);
  if (parts.length === 0) return { text: "", tone: "" };
  if (outcome.restored.includes("scan")) parts.push("Relance l'analyse si le PC a changé.");
  return { text: parts.join(" "), tone: reasons.length > 0 ? "warn" : "ok" };
}
