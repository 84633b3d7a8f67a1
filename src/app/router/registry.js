// @ts-check
// The capability router panel's entries in the page's feature table, under
// the names the wiring, the start-up sequence, the workstack composer and
// the model install flow call.
import { pageStore } from "../page-store.js";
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

export const ROUTER_FUNCTIONS = {
  routeWorkstackCapabilities,
  renderCapabilityRouterPanel,
  capabilityRouterInstalledModels: (scan = pageStore.slice("scan").get()) => capabilityRouterInstalledModels(scan),
  capabilityRouterMarkdown: (result = pageStore.slice("capabilityRouter").get()) => capabilityRouterMarkdown(result),
  copyCapabilityRouterJson,
  copyCapabilityRouterSummary,
  clearCapabilityRouter,
  resetCapabilityRouterObjective,
  applyCapabilityRouterState,
};
