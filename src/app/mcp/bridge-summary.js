// @ts-check
// The bridge's record as the summary and Markdown section other features
// embed (the readiness report, the Drelmont profile, the memory export). It
// sits apart from the panel so that those features can read it without
// importing the panel, which redraws them.

import { backend } from "../shell/backend.js";
import { localCapabilityBridgeMarkdown, localCapabilityBridgeSummary } from "./bridge-text.js";
import { readLocalCapabilityBridge } from "./bridge-record.js";

export function currentBridgeSummary(record = readLocalCapabilityBridge()) {
  return localCapabilityBridgeSummary(record, { supported: !backend.isDemo, nowMs: Date.now() });
}

export function currentBridgeMarkdown(value = currentBridgeSummary()) {
  return localCapabilityBridgeMarkdown(value);
}
