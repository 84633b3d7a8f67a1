// @ts-check
// The automation hook's canned capability bridge: a running loopback bridge
// over the kept passport, marked as a test record so the panel draws it in
// the browser too. Its bearer token is a placeholder built here, a fixed
// prefix and one repeated letter, never a real secret.
import { readinessReport } from "../readiness/report-sources.js";
import { els } from "../shell/elements.js";
import { localCapabilityBridgeClientConfig, localCapabilityBridgePairingDocument, localCapabilityBridgePolicy } from "../mcp/bridge-text.js";
import { currentLocalCapabilityBridgePayload } from "../mcp/bridge-view.js";
import { currentBridgeSummary } from "../mcp/bridge-summary.js";
import { readLocalCapabilityBridge, recordStartedBridge } from "../mcp/bridge-record.js";

const PORT = 43127;
const TOKEN_PREFIX = "kelvanor-test-bridge-";
const TOKEN_LENGTH = 64;

export function placeholderBridgeToken() {
  return TOKEN_PREFIX.padEnd(TOKEN_LENGTH, "b");
}

// The start reply of a server on a fixed port with a placeholder token.
export function cannedLocalCapabilityBridge(nowMs) {
  const policy = localCapabilityBridgePolicy();
  const baseUrl = `http://127.0.0.1:${PORT}`;
  return {
    schema: policy.schema,
    contract_version: policy.contract_version,
    running: true,
    base_url: baseUrl,
    mcp_url: `${baseUrl}${policy.mcp.path}`,
    mcp_protocol_version: policy.mcp.protocol_version,
    mcp_server_version: policy.mcp.server_version,
    mcp_tools: [...policy.mcp.tools],
    token: placeholderBridgeToken(),
    expires_at_ms: nowMs + 15 * 60_000,
    ttl_seconds: 900,
    bind: "127.0.0.1",
    read_only: true,
    endpoints: [...policy.endpoints],
    test_mode: true,
  };
}

export async function applyLocalCapabilityBridgeState() {
  const passportRecord = await this.applyCapabilityPassportState();
  const nowMs = Date.now();
  recordStartedBridge(cannedLocalCapabilityBridge(nowMs));
  const bridge = readLocalCapabilityBridge();
  return {
    payload: currentLocalCapabilityBridgePayload(),
    pairing: localCapabilityBridgePairingDocument(bridge, nowMs),
    codexConfig: localCapabilityBridgeClientConfig(bridge, "codex", nowMs),
    claudeConfig: localCapabilityBridgeClientConfig(bridge, "claude", nowMs),
    summary: currentBridgeSummary(),
    passport: passportRecord.passport,
    report: readinessReport(),
    bridge,
    panel: els.localCapabilityBridgeBox?.textContent ?? "",
  };
}
