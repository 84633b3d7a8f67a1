// @ts-check
// The "Sarvolen / Obsidian" panel's entries in the page's feature registry.
import { generateFinalTarveloReport, tarveloMemoryMarkdown } from "./memory-view.js";
import { copyMarkdown, downloadMarkdown, exportVault, generateMemory, openVault } from "./vault-view.js";

export const LOCAL_EXPORT_FUNCTIONS = {
  generateMemory,
  generateFinalTarveloReport,
  tarveloMemoryMarkdown,
  // Getter for scripts: the current note, whatever they are passed.
  memoryMarkdown: () => tarveloMemoryMarkdown(),
  copyMarkdown,
  downloadMarkdown,
  exportVault,
  openVault,
};
