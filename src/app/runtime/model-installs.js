// @ts-check
// The page's own record of model installs: the pulls going on, and the
// models installed or removed since the scan (the scan lists them only once
// it runs again). The runtime feature owns it; the model views subscribe to
// it, so an install, a cancelled pull and a removal redraw the same views.
import { pageStore } from "../page-store.js";
import { readScan, updateScanModels } from "../machine/machine-slices.js";
import { markOllamaModelInstalled, unmarkOllamaModelInstalled } from "../ollama/model-refs.js";

const writer = pageStore.writer("modelInstalls");

/** @param {Record<string, true>} installing */
function withInstalling(installing) {
  writer.set({ ...writer.get(), installing });
}

/** @param {string} model */
export function startInstalling(model) {
  withInstalling({ ...writer.get().installing, [model]: true });
}

/** @param {string} model */
export function stopInstalling(model) {
  const { [model]: _ended, ...rest } = writer.get().installing;
  withInstalling(rest);
}

// Models installed since the scan, the scan left as it is: pulls the scan
// has not seen yet.
/** @param {string[]} models */
export function recordInstalledSinceScan(models) {
  writer.set({ ...writer.get(), optimistic: [...models] });
}

// The scan is copied, never changed in place: it belongs to the machine
// feature, which takes the copy.
/** @param {(work: { scan: any, optimisticInstalledModels: string[] }) => boolean | void} change */
function changeInstalledList(change) {
  const scan = readScan();
  const work = {
    scan: scan ? { ...scan, installed_models: Array.isArray(scan.installed_models) ? [...scan.installed_models] : [] } : null,
    optimisticInstalledModels: [...writer.get().optimistic],
  };
  const answer = change(work);
  pageStore.batch(() => {
    updateScanModels(work.scan);
    writer.set({ ...writer.get(), optimistic: work.optimisticInstalledModels });
  });
  return answer;
}

// Answers true when the scan's list changed.
/** @param {string} model */
export function recordInstalled(model) {
  return changeInstalledList((work) => markOllamaModelInstalled(work, model));
}

/** @param {string} model */
export function recordRemoved(model) {
  changeInstalledList((work) => unmarkOllamaModelInstalled(work, model));
}

// A real scan lists what is installed: the page's own additions go.
export function forgetRecordedInstalls() {
  writer.set({ ...writer.get(), optimistic: [] });
}

// An install flow that ended without changing the record (refused, blocked,
// cancelled before its pull) still redraws the views its buttons live in.
export function redrawInstallViews() {
  writer.set(writer.get());
}

// The pulls going on and the models installed since the scan.
/** @returns {{ installing: Record<string, true>, optimistic: string[] }} */
export function readModelInstalls() {
  return pageStore.slice("modelInstalls").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchModelInstalls(view) {
  return pageStore.slice("modelInstalls").subscribe(view);
}

// The last install safety check, null before one.
/** @returns {Record<string, any> | null} */
export function readInstallSafetyPreflight() {
  return pageStore.slice("installSafetyPreflight").get();
}
