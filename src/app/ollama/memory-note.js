// @ts-check
// Notes added to the Sarvolen report: appended to the report field after a
// "---" separator, so what the user already wrote there stays.

import { state } from "../bootstrap.js";
import { els } from "../shell/elements.js";

export function appendMemoryNote(note) {
  const field = els.memoryText;
  const previous = field ? String(field.value ?? "") : String(state.markdown || "");
  const combined = previous.trim() ? `${previous}\n\n---\n\n${note}` : note;
  if (field) field.value = combined;
  state.markdown = combined;
  for (const id of ["copyBtn", "downloadBtn"]) if (els[id]) els[id].disabled = false;
  if (els.vaultBtn) els.vaultBtn.disabled = !state.scan;
}
