// @ts-check
// The nivalune feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { fillNivaluneFrom, optimizeNivalune, saveNivaluneToMemory, useNivalune } from "./nivalune-view.js";
import { clearPromptLibrary, copyPromptLibrary } from "./prompt-library-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const NIVALUNE_CONTROLS = [
  [["nivaluneFromBenchmarkBtn"], "click", [fillNivaluneFrom, "benchmark"]],
  [["nivaluneFromChatBtn"], "click", [fillNivaluneFrom, "chat"]],
  [["nivaluneOptimizeBtn"], "click", optimizeNivalune],
  [["nivaluneUseBenchmarkBtn"], "click", [useNivalune, "benchmark"]],
  [["nivaluneUseChatBtn"], "click", [useNivalune, "chat"]],
  [["nivaluneSaveMemoryBtn"], "click", saveNivaluneToMemory],
  [["copyPromptLibraryBtn"], "click", copyPromptLibrary],
  [["clearPromptLibraryBtn"], "click", clearPromptLibrary],
];

export function mountNivalune() {
  bindControls(NIVALUNE_CONTROLS);
}
