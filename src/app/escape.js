// @ts-check
// The page's one escape helper for outside text (model output, board titles,
// service messages, error texts) that must sit inside built markup. Anything
// that can be set with textContent should be.
const ENTITIES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

export function escapeHtml(value) {
  return String(value ?? "").replace(/[&<>"']/g, (character) => ENTITIES[character]);
}
