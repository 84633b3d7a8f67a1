// @ts-check
// The workstack views' entries in the page's feature table.
import { applyBoardObserverState } from "./board-observer-view.js";
import { applyWorkstackComposerState } from "./composer-view.js";

export const WORKSTACK_FUNCTIONS = {
  applyBoardObserverState,
  applyWorkstackComposerState,
};
