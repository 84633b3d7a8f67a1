// @ts-check
// The release feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { loadReleaseMetadata } from "./release-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const RELEASE_CONTROLS = [
  [["releaseRefreshBtn"], "click", loadReleaseMetadata],
];

export function mountRelease() {
  bindControls(RELEASE_CONTROLS);
}
