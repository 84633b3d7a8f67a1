// @ts-check
// The mcp feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyLocalCapabilityBridgeClientConfig, copyLocalCapabilityBridgeConnection, copyLocalCapabilityBridgeToken, refreshLocalCapabilityBridgeStatus, startLocalCapabilityBridge, stopLocalCapabilityBridge } from "./bridge-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const MCP_CONTROLS = [
  [["startLocalCapabilityBridgeBtn"], "click", startLocalCapabilityBridge],
  [["copyLocalCapabilityClientConfigBtn"], "click", copyLocalCapabilityBridgeClientConfig],
  [["copyLocalCapabilityTokenBtn"], "click", copyLocalCapabilityBridgeToken],
  [["copyLocalCapabilityBridgeBtn"], "click", copyLocalCapabilityBridgeConnection],
  [["refreshLocalCapabilityBridgeBtn"], "click", [refreshLocalCapabilityBridgeStatus, false]],
  [["stopLocalCapabilityBridgeBtn"], "click", [stopLocalCapabilityBridge, false]],
];

export function mountMcp() {
  bindControls(MCP_CONTROLS);
}
