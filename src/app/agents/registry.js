// The agent runtime doctor's entries in the page's feature table, under the
// names the wiring, the start-up sequence and the automation hook call.
import { state } from "../bootstrap.js";
import {
  agentRuntimeDoctorMarkdown,
  agentRuntimeDoctorSummary,
  agentRuntimeStatusLabel,
  demoAgentRuntimeDoctor,
} from "./doctor-text.js";
import {
  applyAgentRuntimeDoctorState,
  copyAgentRuntimeDoctor,
  inspectAgentRuntime,
  renderAgentRuntimeDoctor,
} from "./doctor-view.js";

export const AGENT_FUNCTIONS = {
  inspectAgentRuntime,
  copyAgentRuntimeDoctor,
  renderAgentRuntimeDoctor,
  agentRuntimeDoctorSummary: (report = state.agentRuntimeDoctor) => agentRuntimeDoctorSummary(report),
  agentRuntimeDoctorMarkdown: (report = state.agentRuntimeDoctor) => agentRuntimeDoctorMarkdown(report),
  agentRuntimeStatusLabel,
  demoAgentRuntimeDoctor: (overrides = {}) => demoAgentRuntimeDoctor(overrides),
  applyAgentRuntimeDoctorState,
};
