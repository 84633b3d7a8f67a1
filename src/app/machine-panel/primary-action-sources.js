// @ts-check
// The primary action and its journey name the next step from the scan, the
// verdict, the twin run, the measurements, the installs, the chat answer,
// the report made and the proof kept: they redraw whenever one of those
// changes, whoever changed it. The slices owned on the floors above are
// followed through the watchers the composition hands in.
import { renderPrimaryAction } from "./render-pass.js";
import { watchAnalysisError, watchCompatibility, watchScan } from "../machine/machine-slices.js";
import { watchUpgradeDigitalTwinRun } from "../twin/twin-run.js";

watchScan(renderPrimaryAction);
watchAnalysisError(renderPrimaryAction);
watchCompatibility(renderPrimaryAction);
watchUpgradeDigitalTwinRun(renderPrimaryAction);

/** @param {Array<(view: import("../shell/store.js").View) => unknown>} watchers */
export function followPrimaryActionSources(watchers) {
  for (const watch of watchers) watch(renderPrimaryAction);
}
