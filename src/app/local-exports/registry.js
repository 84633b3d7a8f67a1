// @ts-check
// The "Sarvolen / Obsidian" panel's entries in the page's feature registry.
import { generateFinalTarveloReport, tarveloMemoryMarkdown } from "./memory-view.js";

export const LOCAL_EXPORT_FUNCTIONS = {
  generateFinalTarveloReport,
  // Getter for scripts: the current note, whatever they are passed.
  memoryMarkdown: () => tarveloMemoryMarkdown(),
};
