// @ts-check
// The release feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { loadReleaseMetadata } from "./release-view.js";
import { provideAppMetadataViewNeighbours } from "./app-metadata-view.js";
import { provideReleaseViewNeighbours } from "./release-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const RELEASE_CONTROLS = [
  [["releaseRefreshBtn"], "click", loadReleaseMetadata],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountRelease(handed) {
  bindControls(RELEASE_CONTROLS);
  provideReleaseViewNeighbours(handed.releaseView);
  provideAppMetadataViewNeighbours(handed.appMetadataView);
}
