// @ts-check
// The workstack feature's controls, bound by the feature once the page is composed.
import { bindControls, EVENT } from "../shell/controls.js";
import { clearBoardObserver, copyBoardObserverSnapshot, observePlankaBoard, resetBoardObserverError } from "./board-observer-view.js";
import { observePlankaBoardOnEnter, resetWorkstackHumanReview } from "./input-resets.js";
import { clearWorkstackComposer, compileSelectedWorkstack, copyWorkstackJson, copyWorkstackSummary, resetWorkstackComposer } from "./composer-view.js";
import { clearWorkstackArena, copyWorkstackArenaReceipt, renderWorkstackArenaPanel, runWorkstackArenaCodexPilot } from "./arena-view.js";
import { clearWorkstackHumanReview, copyWorkstackHumanReview, recordWorkstackHumanReview, renderWorkstackHumanReviewPanel } from "./review-view.js";
import { provideBoardObserverViewNeighbours } from "./board-observer-view.js";
import { provideComposerViewNeighbours } from "./composer-view.js";
import { provideWorkstackArenaViewNeighbours } from "./arena-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const WORKSTACK_CONTROLS = [
  [["observeBoardBtn"], "click", observePlankaBoard],
  [["copyBoardSnapshotBtn"], "click", copyBoardObserverSnapshot],
  [["clearBoardObserverBtn"], "click", clearBoardObserver],
  [["boardObserverUrl", "boardObserverBoardId", "boardObserverApiKey"], "input", resetBoardObserverError],
  [["boardObserverApiKey"], "keydown", [observePlankaBoardOnEnter, EVENT]],
  [["compileWorkstackBtn"], "click", compileSelectedWorkstack],
  [["copyWorkstackJsonBtn"], "click", copyWorkstackJson],
  [["copyWorkstackMarkdownBtn"], "click", copyWorkstackSummary],
  [["clearWorkstackBtn"], "click", [clearWorkstackComposer, false]],
  [["runWorkstackArenaBtn"], "click", runWorkstackArenaCodexPilot],
  [["copyWorkstackArenaBtn"], "click", copyWorkstackArenaReceipt],
  [["clearWorkstackArenaBtn"], "click", [clearWorkstackArena, false]],
  [["recordWorkstackReviewBtn"], "click", recordWorkstackHumanReview],
  [["copyWorkstackReviewBtn"], "click", copyWorkstackHumanReview],
  [["clearWorkstackReviewBtn"], "click", [clearWorkstackHumanReview, false]],
  [["workstackReviewDecision"], "change", resetWorkstackHumanReview],
  [["workstackReviewReceiptAck", "workstackReviewLimitsAck"], "change", renderWorkstackHumanReviewPanel],
  [["workstackArenaQuotaConsent", "workstackArenaExecutionConsent"], "change", renderWorkstackArenaPanel],
  [["workstackArenaCandidate", "workstackArenaDuration"], "change", [clearWorkstackArena, true]],
  [["workstackPriority", "workstackLocalContext"], "input", resetWorkstackComposer],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountWorkstack(handed) {
  bindControls(WORKSTACK_CONTROLS);
  provideBoardObserverViewNeighbours(handed.boardObserverView);
  provideComposerViewNeighbours(handed.composerView);
  provideWorkstackArenaViewNeighbours(handed.arenaView);
}
