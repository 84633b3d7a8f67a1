// @ts-check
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
import { clearWorkstackArena, copyWorkstackArenaReceipt, renderWorkstackArenaPanel, runWorkstackArenaCodexPilot, workstackArenaMissingSteps, workstackArenaResult } from "./arena-view.js";
import {
  clearWorkstackHumanReview,
  copyWorkstackHumanReview,
  recordWorkstackHumanReview,
  renderWorkstackHumanReviewPanel,
  syncWorkstackReviewReasonControl,
  workstackHumanReviewResult,
} from "./review-view.js";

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
  runWorkstackArenaCodexPilot,
  copyWorkstackArenaReceipt,
  clearWorkstackArena,
  renderWorkstackArenaPanel,
  workstackArenaMissingSteps,
  workstackArenaResult,
  recordWorkstackHumanReview,
  copyWorkstackHumanReview,
  clearWorkstackHumanReview,
  renderWorkstackHumanReviewPanel,
  syncWorkstackReviewReasonControl,
  workstackHumanReviewResult,
};
