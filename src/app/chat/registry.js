// @ts-check
// The local chat's entries in the page's feature registry.
import { localChatIsIncomplete, localChatOutput } from "./chat-text.js";
import { renderLocalChat } from "./chat-view.js";
import { readChatResult } from "./chat-result.js";

export const CHAT_FUNCTIONS = {
  localChatOutput: (result = readChatResult()) => localChatOutput(result),
  localChatIsIncomplete: (result = readChatResult()) => localChatIsIncomplete(result),
  renderLocalChat,
};
