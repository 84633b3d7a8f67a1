// @ts-check
// The capability bridge's entries in the page's feature registry.

import {
  currentLocalCapabilityBridgePayload,
  invalidateLocalCapabilityBridgeState,
  prepareLocalCapabilityBridgeSnapshot,
} from "./bridge-view.js";

export const MCP_FUNCTIONS = {
  localCapabilityBridgePayload: currentLocalCapabilityBridgePayload,
  prepareLocalCapabilityBridgeSnapshot,
  invalidateLocalCapabilityBridgeState,
};
