// @ts-check
// The capability router panel's entries in the page's feature table, under
// the names the wiring, the start-up sequence, the workstack composer and
// the model install flow call.
import { capabilityRouterInstalledModels, capabilityRouterMarkdown } from "./router-text.js";
import {
  applyCapabilityRouterState,
  clearCapabilityRouter,
  copyCapabilityRouterJson,
  copyCapabilityRouterSummary,
  renderCapabilityRouterPanel,
  resetCapabilityRouterObjective,
  routeWorkstackCapabilities,
} from "./router-view.js";
import { readScan } from "../machine/machine-slices.js";
import { readCapabilityRouter } from "./router-proposal.js";

export const ROUTER_FUNCTIONS = {
  routeWorkstackCapabilities,
  renderCapabilityRouterPanel,
  capabilityRouterInstalledModels: (scan = readScan()) => capabilityRouterInstalledModels(scan),
  capabilityRouterMarkdown: (result = readCapabilityRouter()) => capabilityRouterMarkdown(result),
  copyCapabilityRouterJson,
  copyCapabilityRouterSummary,
  clearCapabilityRouter,
  resetCapabilityRouterObjective,
  applyCapabilityRouterState,
};
