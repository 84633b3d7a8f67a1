// @ts-check
// The chat feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { clearChatHistory, copyChatHistory, copyLocalChatAnswer, renderChatPresets, runLocalChat, saveLocalChatToMemory } from "./chat-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const CHAT_CONTROLS = [
  [["chatSendBtn"], "click", runLocalChat],
  [["chatCopyBtn"], "click", copyLocalChatAnswer],
  [["chatMemoryBtn"], "click", saveLocalChatToMemory],
  [["copyChatHistoryBtn"], "click", copyChatHistory],
  [["clearChatHistoryBtn"], "click", clearChatHistory],
];

// The presets are drawn once here, then follow the slices they read.
export function mountChat() {
  bindControls(CHAT_CONTROLS);
  renderChatPresets();
}
