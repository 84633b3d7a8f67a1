// @ts-check
// The action lane panel's entries in the page's feature registry.
import { invalidateLocalActionLaneState } from "./lane-view.js";

export const LANE_FUNCTIONS = {
  invalidateLocalActionLaneState,
};
