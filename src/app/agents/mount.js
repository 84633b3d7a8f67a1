// @ts-check
// The agents feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyAgentRuntimeDoctor, inspectAgentRuntime } from "./doctor-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const AGENTS_CONTROLS = [
  [["inspectAgentRuntimeBtn"], "click", inspectAgentRuntime],
  [["copyAgentRuntimeDoctorBtn"], "click", copyAgentRuntimeDoctor],
];

export function mountAgents() {
  bindControls(AGENTS_CONTROLS);
}
