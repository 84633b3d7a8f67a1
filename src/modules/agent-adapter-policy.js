// Classic script entry: publishes the agent adapter policy panel's rules as
// one frozen global and starts the panel, which does nothing when its
// elements are missing from the page.
import {
  catalogSummary,
  panelState,
  policyStateDetail,
  policyStateLabel,
  validateCatalog,
} from "./agent-adapter-policy/core.js";
import { startAgentAdapterPolicyPanel } from "./agent-adapter-policy/panel.js";

globalThis.__KELVANOR_AGENT_ADAPTER_POLICY__ = Object.freeze({
  validateCatalog,
  panelState,
  catalogSummary,
  policyStateLabel,
  policyStateDetail,
});

if (typeof document !== "undefined") startAgentAdapterPolicyPanel(globalThis);
