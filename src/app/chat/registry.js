// @ts-check
// The local chat's entries in the page's feature registry.
import { chatHistoryMarkdown, chatPresetPrompt, localChatIsIncomplete, localChatOutput } from "./chat-text.js";
import {
  applyChatPreset,
  clearChatHistory,
  copyChatHistory,
  copyLocalChatAnswer,
  localChatNote,
  preferredChatModel,
  readChatHistory,
  renderChatHistory,
  renderChatPresets,
  renderLocalChat,
  runLocalChat,
  saveLocalChatToMemory,
} from "./chat-view.js";
import { readChatResult } from "./chat-result.js";

export const CHAT_FUNCTIONS = {
  preferredChatModel,
  chatPresetPrompt,
  localChatOutput: (result = readChatResult()) => localChatOutput(result),
  localChatIsIncomplete: (result = readChatResult()) => localChatIsIncomplete(result),
  renderChatPresets,
  applyChatPreset,
  runLocalChat,
  renderLocalChat,
  readChatHistory,
  renderChatHistory,
  copyChatHistory,
  clearChatHistory,
  copyLocalChatAnswer,
  saveLocalChatToMemory,
  localChatMemoryMarkdown: (result = readChatResult()) => localChatNote(result),
  chatHistoryMarkdown: (history = readChatHistory()) => chatHistoryMarkdown(history),
};
