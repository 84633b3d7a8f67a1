// @ts-check
// The agent runtime doctor's entries in the page's feature table, under the
// names the automation hook hands out.
import { agentRuntimeDoctorMarkdown, agentRuntimeDoctorSummary, demoAgentRuntimeDoctor } from "./doctor-text.js";
import { applyAgentRuntimeDoctorState, currentAgentRuntimeDoctor, renderAgentRuntimeDoctor } from "./doctor-view.js";

export const AGENT_FUNCTIONS = {
  renderAgentRuntimeDoctor,
  agentRuntimeDoctorSummary: (report = currentAgentRuntimeDoctor()) => agentRuntimeDoctorSummary(report),
  agentRuntimeDoctorMarkdown: (report = currentAgentRuntimeDoctor()) => agentRuntimeDoctorMarkdown(report),
  demoAgentRuntimeDoctor: (overrides = {}) => demoAgentRuntimeDoctor(overrides),
  applyAgentRuntimeDoctorState,
};
