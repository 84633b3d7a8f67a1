// @ts-check
// The router feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { clearCapabilityRouter, copyCapabilityRouterJson, copyCapabilityRouterSummary, resetCapabilityRouterObjective, routeWorkstackCapabilities } from "./router-view.js";
import { provideRouterViewNeighbours } from "./router-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const ROUTER_CONTROLS = [
  [["routeCapabilitiesBtn"], "click", routeWorkstackCapabilities],
  [["copyCapabilityRouterJsonBtn"], "click", copyCapabilityRouterJson],
  [["copyCapabilityRouterMarkdownBtn"], "click", copyCapabilityRouterSummary],
  [["clearCapabilityRouterBtn"], "click", [clearCapabilityRouter, false]],
  [["capabilityRouterObjective"], "change", resetCapabilityRouterObjective],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountRouter(handed) {
  bindControls(ROUTER_CONTROLS);
  provideRouterViewNeighbours(handed.routerView);
}
