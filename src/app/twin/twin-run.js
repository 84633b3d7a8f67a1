// @ts-check
// The upgrade twin's last run (memory only), which the machine context, the
// print report and the memory note quote; a new scan or verdict drops it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("upgradeDigitalTwinRun");

// The twin just computed for the machine and the controls' scenario.
/** @param {object} run */
export function recordTwinRun(run) {
  writer.set(run);
}

// The twin no longer matches the machine or its verdict.
export function dropTwinRun() {
  writer.set(null);
}

// The upgrade twin's last run, null before one.
/** @returns {Record<string, any> | null} */
export function readUpgradeDigitalTwinRun() {
  return pageStore.slice("upgradeDigitalTwinRun").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchUpgradeDigitalTwinRun(view) {
  return pageStore.slice("upgradeDigitalTwinRun").subscribe(view);
}
