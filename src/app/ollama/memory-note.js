// @ts-check
// Notes added to the Sarvolen report: appended to the report field after a
// "---" separator, so what the user already wrote there stays.

import { els } from "../shell/elements.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("ollama/memory-note", ["fillNoteArea", "readMemoryMarkdown", "readScan"]);
const above = handIns.use;
export const provideMemoryNoteNeighbours = handIns.provide;

export function appendMemoryNote(note) {
  const field = els.memoryText;
  const previous = field ? String(field.value ?? "") : String(above.readMemoryMarkdown() || "");
  const combined = previous.trim() ? `${previous}\n\n---\n\n${note}` : note;
  above.fillNoteArea(combined);
  for (const id of ["copyBtn", "downloadBtn"]) if (els[id]) els[id].disabled = false;
  if (els.vaultBtn) els.vaultBtn.disabled = !above.readScan();
}
