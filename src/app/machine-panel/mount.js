// @ts-check
// The machine feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { checkCompatibility, copyCatalogReport, refreshCatalogFromServer, scanMachine } from "./scan-actions.js";
import { provideRenderPassNeighbours, redrawVerdict } from "./render-pass.js";
import { provideScanActionsNeighbours } from "./scan-actions.js";
import { provideVerdictViewNeighbours } from "./verdict-view.js";
import { renderCatalogStatus } from "./machine-now.js";
import { followPrimaryActionSources } from "./primary-action-sources.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const MACHINE_CONTROLS = [
  [["scanBtn"], "click", scanMachine],
  [["checkBtn"], "click", checkCompatibility],
  [["refreshCatalogBtn"], "click", refreshCatalogFromServer],
  [["copyCatalogReportBtn"], "click", copyCatalogReport],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountMachine(handed) {
  bindControls(MACHINE_CONTROLS);
  provideRenderPassNeighbours(handed.renderPass);
  provideScanActionsNeighbours(handed.scanActions);
  provideVerdictViewNeighbours(handed.verdictView);
  // The verdict marks its installed models: it follows the runtime's record
  // of installs.
  handed.watchModelInstalls(redrawVerdict);
  // The catalogue view names the manifest's catalogue and marks the models
  // the maker's content signals name; without a manifest it keeps what it
  // shows.
  function drawCatalogForManifest() {
    if (handed.readDesktopManifest()) renderCatalogStatus();
  }
  handed.watchDesktopManifest(drawCatalogForManifest);
  handed.watchContentSignals(renderCatalogStatus);
  // The account's updates name the service's catalogue versions, laid over
  // the verdict's own.
  function drawCatalogForUpdates() {
    const compatibility = handed.compatibilityWithCatalogUpdates();
    if (compatibility) renderCatalogStatus(compatibility);
  }
  handed.watchCatalogUpdates(drawCatalogForUpdates);
  followPrimaryActionSources(handed.primaryActionSources);
}
