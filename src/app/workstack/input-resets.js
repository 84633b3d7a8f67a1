// @ts-check
// What an edit of a workstack input makes stale: the result built from the
// old input, and everything built on that result, is cleared and redrawn.
import { els } from "../shell/elements.js";
import { observePlankaBoard } from "./board-observer-view.js";
import { clearWorkstackReviewError, renderWorkstackHumanReviewPanel, syncWorkstackReviewReasonControl } from "./review-view.js";

// Enter in the board fields observes, unless the observe button says no.
export function observePlankaBoardOnEnter(event) {
  if (event.key !== "Enter" || !els.observeBoardBtn || els.observeBoardBtn.disabled) return;
  event.preventDefault();
  observePlankaBoard();
}

// A change of decision, possible only while no review is kept, drops the
// error and re-derives the reason.
export function resetWorkstackHumanReview() {
  clearWorkstackReviewError();
  syncWorkstackReviewReasonControl();
  renderWorkstackHumanReviewPanel();
}
