// The "Sarvolen / Obsidian" panel's entries in the page's feature registry.
import { copyMarkdown, downloadMarkdown, exportVault, generateMemory, openVault } from "./vault-view.js";

export const LOCAL_EXPORT_FUNCTIONS = {
  generateMemory,
  copyMarkdown,
  downloadMarkdown,
  exportVault,
  openVault,
};
