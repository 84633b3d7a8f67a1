// @ts-check
// The flight-recorder feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyFlightRecorderJson, copyFlightRecorderMarkdown, restorePreviousFlightRecorderReference, saveFlightRecorderReference } from "./flight-recorder-view.js";
import { compareCurrentFlightRecorder } from "./compare-action.js";
import { provideFlightRecorderViewNeighbours } from "./flight-recorder-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const FLIGHT_RECORDER_CONTROLS = [
  [["saveFlightReferenceBtn"], "click", saveFlightRecorderReference],
  [["compareFlightReferenceBtn"], "click", compareCurrentFlightRecorder],
  [["restoreFlightReferenceBtn"], "click", restorePreviousFlightRecorderReference],
  [["copyFlightRecorderJsonBtn"], "click", copyFlightRecorderJson],
  [["copyFlightRecorderMarkdownBtn"], "click", copyFlightRecorderMarkdown],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountFlightRecorder(handed) {
  bindControls(FLIGHT_RECORDER_CONTROLS);
  provideFlightRecorderViewNeighbours(handed.flightRecorderView);
}
