// @ts-check
// The prompt optimiser's and the prompt library's entries in the page's feature registry.
import { nivaluneOptimize, renderNivalune } from "./nivalune-view.js";

export const NIVALUNE_FUNCTIONS = {
  nivaluneOptimize,
  renderNivalune,
};
