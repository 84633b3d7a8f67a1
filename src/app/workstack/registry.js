// The workstack views' entries in the page's feature table, under the names
// the wiring, the start-up sequence and the other panels call.
import { observePlankaBoardOnEnter, resetWorkstackHumanReview } from "./input-resets.js";
import {
  applyBoardObserverState,
  clearBoardObserver,
  copyBoardObserverSnapshot,
  observePlankaBoard,
  renderBoardObserverPanel,
  resetBoardObserverError,
} from "./board-observer-view.js";
import {
  applyWorkstackComposerState,
  clearWorkstackComposer,
  compileSelectedWorkstack,
  copyWorkstackJson,
  copyWorkstackSummary,
  renderWorkstackComposerPanel,
  resetWorkstackComposer,
  selectWorkstackCard,
  workstackCompiledPlan,
  workstackMarkdown,
} from "./composer-view.js";

export const WORKSTACK_FUNCTIONS = {
  resetBoardObserverError,
  observePlankaBoardOnEnter,
  resetWorkstackComposer,
  resetWorkstackHumanReview,
  observePlankaBoard,
  copyBoardObserverSnapshot,
  clearBoardObserver,
  renderBoardObserverPanel,
  selectWorkstackCard,
  compileSelectedWorkstack,
  copyWorkstackJson,
  copyWorkstackSummary,
  workstackMarkdown,
  clearWorkstackComposer,
  renderWorkstackComposerPanel,
  applyBoardObserverState,
  applyWorkstackComposerState,
  workstackCompiledPlan,
};
