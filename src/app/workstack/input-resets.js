// @ts-check
// What an edit of a workstack input makes stale: the result built from the
// old input, and everything built on that result, is cleared and redrawn.
// The panels not built yet are reached by name.
import { els } from "../shell/elements.js";
import { pageVars } from "../shell/page-vars.js";
import { callFeature } from "../feature-functions.js";
import { observePlankaBoard } from "./board-observer-view.js";

// Enter in the board fields observes, unless the observe button says no.
export function observePlankaBoardOnEnter(event) {
  if (event.key !== "Enter" || !els.observeBoardBtn || els.observeBoardBtn.disabled) return;
  event.preventDefault();
  observePlankaBoard();
}

// A change of decision, possible only while no review is kept, drops the
// error and re-derives the reason.
export function resetWorkstackHumanReview() {
  pageVars.workstackReviewError = "";
  callFeature("syncWorkstackReviewReasonControl");
  callFeature("renderWorkstackHumanReviewPanel");
}
