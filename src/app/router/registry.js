// @ts-check
// The capability router panel's entries in the page's feature table.
import { applyCapabilityRouterState } from "./router-view.js";

export const ROUTER_FUNCTIONS = {
  applyCapabilityRouterState,
};
