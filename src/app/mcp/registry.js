// @ts-check
// The capability bridge's entries in the page's feature registry: the panel's
// actions, and the read-only descriptions other features embed (the policy in
// the passport, the summary in the readiness report and Drelmont profile, the
// Markdown section in the memory export).

import { els } from "../shell/elements.js";
import { localCapabilityBridgeClientConfig, localCapabilityBridgePairingDocument, localCapabilityBridgePolicy } from "./bridge-text.js";
import { currentBridgeMarkdown, currentBridgeSummary } from "./bridge-summary.js";
import {
  bridgeIsRunning,
  copyLocalCapabilityBridgeClientConfig,
  copyLocalCapabilityBridgeConnection,
  copyLocalCapabilityBridgeToken,
  currentLocalCapabilityBridgePayload,
  invalidateLocalCapabilityBridgeState,
  prepareLocalCapabilityBridgeSnapshot,
  refreshLocalCapabilityBridgeStatus,
  renderLocalCapabilityBridgePanel,
  startLocalCapabilityBridge,
  stopLocalCapabilityBridge,
} from "./bridge-view.js";
import { readLocalCapabilityBridge } from "./bridge-record.js";

export const MCP_FUNCTIONS = {
  localCapabilityBridgePolicy,
  localCapabilityBridgeIsRunning: bridgeIsRunning,
  localCapabilityBridgeSummary: currentBridgeSummary,
  localCapabilityBridgeMarkdown: currentBridgeMarkdown,
  localCapabilityBridgePayload: currentLocalCapabilityBridgePayload,
  localCapabilityBridgePairingDocument: (record = readLocalCapabilityBridge()) =>
    localCapabilityBridgePairingDocument(record, Date.now()),
  localCapabilityBridgeClientConfig: (client = els.localCapabilityClientSelect?.value || "codex") =>
    localCapabilityBridgeClientConfig(readLocalCapabilityBridge(), client, Date.now()),
  renderLocalCapabilityBridgePanel,
  prepareLocalCapabilityBridgeSnapshot,
  startLocalCapabilityBridge,
  stopLocalCapabilityBridge,
  refreshLocalCapabilityBridgeStatus,
  copyLocalCapabilityBridgeConnection,
  copyLocalCapabilityBridgeClientConfig,
  copyLocalCapabilityBridgeToken,
  invalidateLocalCapabilityBridgeState,
};
