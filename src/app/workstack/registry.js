// The workstack views' entries in the page's feature table.
import {
  observePlankaBoardOnEnter,
  resetBoardObserverError,
  resetCapabilityRouterObjective,
  resetWorkstackComposer,
  resetWorkstackHumanReview,
} from "./input-resets.js";

export const WORKSTACK_FUNCTIONS = {
  resetBoardObserverError,
  observePlankaBoardOnEnter,
  resetWorkstackComposer,
  resetCapabilityRouterObjective,
  resetWorkstackHumanReview,
};
