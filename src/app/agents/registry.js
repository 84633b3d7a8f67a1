// @ts-check
// The agent runtime doctor's entries in the page's feature table, under the
// names the wiring, the start-up sequence and the automation hook call.
import {
  agentRuntimeDoctorMarkdown,
  agentRuntimeDoctorSummary,
  agentRuntimeStatusLabel,
  demoAgentRuntimeDoctor,
} from "./doctor-text.js";
import {
  applyAgentRuntimeDoctorState,
  copyAgentRuntimeDoctor,
  currentAgentRuntimeDoctor,
  inspectAgentRuntime,
  renderAgentRuntimeDoctor,
} from "./doctor-view.js";

export const AGENT_FUNCTIONS = {
  inspectAgentRuntime,
  copyAgentRuntimeDoctor,
  renderAgentRuntimeDoctor,
  agentRuntimeDoctorSummary: (report = currentAgentRuntimeDoctor()) => agentRuntimeDoctorSummary(report),
  agentRuntimeDoctorMarkdown: (report = currentAgentRuntimeDoctor()) => agentRuntimeDoctorMarkdown(report),
  agentRuntimeStatusLabel,
  demoAgentRuntimeDoctor: (overrides = {}) => demoAgentRuntimeDoctor(overrides),
  applyAgentRuntimeDoctorState,
};
