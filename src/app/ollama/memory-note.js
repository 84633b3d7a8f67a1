// @ts-check
// Notes added to the Sarvolen report: appended to the report field after a
// "---" separator, so what the user already wrote there stays.

import { els } from "../shell/elements.js";
import { fillNoteArea, readMemoryMarkdown } from "../local-exports/memory-note-state.js";
import { readScan } from "../machine/machine-slices.js";

export function appendMemoryNote(note) {
  const field = els.memoryText;
  const previous = field ? String(field.value ?? "") : String(readMemoryMarkdown() || "");
  const combined = previous.trim() ? `${previous}\n\n---\n\n${note}` : note;
  fillNoteArea(combined);
  for (const id of ["copyBtn", "downloadBtn"]) if (els[id]) els[id].disabled = false;
  if (els.vaultBtn) els.vaultBtn.disabled = !readScan();
}
