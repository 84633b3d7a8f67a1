// The capability router panel's entries in the page's feature table, under
// the names the wiring, the start-up sequence, the workstack composer and
// the model install flow call.
import { state } from "../bootstrap.js";
import { capabilityRouterInstalledModels, capabilityRouterMarkdown } from "./router-text.js";
import {
  clearCapabilityRouter,
  copyCapabilityRouterJson,
  copyCapabilityRouterSummary,
  renderCapabilityRouterPanel,
  resetCapabilityRouterObjective,
  routeWorkstackCapabilities,
} from "./router-view.js";

export const ROUTER_FUNCTIONS = {
  routeWorkstackCapabilities,
  renderCapabilityRouterPanel,
  capabilityRouterInstalledModels: (scan = state.scan) => capabilityRouterInstalledModels(scan),
  capabilityRouterMarkdown: (result = state.capabilityRouter) => capabilityRouterMarkdown(result),
  copyCapabilityRouterJson,
  copyCapabilityRouterSummary,
  clearCapabilityRouter,
  resetCapabilityRouterObjective,
};
