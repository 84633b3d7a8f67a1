// @ts-check
// The upgrade twin's last run (memory only), which the machine context, the
// print report and the memory note quote; a new scan or verdict drops it.
import { pageStore } from "../page-store.js";

const writer = pageStore.writer("upgradeDigitalTwinRun");

/** @param {object | null} run */
export function setUpgradeDigitalTwinRun(run) {
  writer.set(run ?? null);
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
