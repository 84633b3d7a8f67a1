// @ts-check
// The local-exports feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyMarkdown, downloadMarkdown, exportVault, generateMemory, openVault } from "./vault-view.js";
import { provideMemoryViewNeighbours } from "./memory-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const LOCAL_EXPORTS_CONTROLS = [
  [["memoryBtn"], "click", generateMemory],
  [["copyBtn"], "click", copyMarkdown],
  [["downloadBtn"], "click", downloadMarkdown],
  [["vaultBtn"], "click", exportVault],
  [["openVaultBtn"], "click", openVault],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountLocalExports(handed) {
  bindControls(LOCAL_EXPORTS_CONTROLS);
  provideMemoryViewNeighbours(handed.memoryView);
}
