// @ts-check
// Notes added to the Sarvolen report, after what the report field holds.

import { els } from "../shell/elements.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("ollama/memory-note", ["appendToNote", "readScan"]);
const above = handIns.use;
export const provideMemoryNoteNeighbours = handIns.provide;

export function appendMemoryNote(note) {
  const field = els.memoryText;
  above.appendToNote(note, field ? String(field.value ?? "") : null);
  for (const id of ["copyBtn", "downloadBtn"]) if (els[id]) els[id].disabled = false;
  if (els.vaultBtn) els.vaultBtn.disabled = !above.readScan();
}
