// @ts-check
// The catalogue versions the account's updates named last. The account owns
// them; the catalogue view follows them.
import { pageStore } from "../page-store.js";
import { updatesNewModels } from "./account-text.js";

/**
 * @typedef {{ catalog_version: unknown, upgrade_catalog_version: unknown, catalog_count: unknown, new: unknown }} CatalogUpdates
 */

const writer = pageStore.writer("catalogUpdates");

/** @returns {CatalogUpdates | null} */
export function readCatalogUpdates() {
  return writer.get();
}

// An updates answer that names a catalogue version; one that names none
// leaves the catalogue as it was drawn.
/** @param {any} payload */
export function recordCatalogUpdates(payload) {
  if (!payload?.catalog_version && !payload?.upgrade_catalog_version) return;
  writer.set({
    catalog_version: payload.catalog_version,
    upgrade_catalog_version: payload.upgrade_catalog_version,
    catalog_count: payload.catalog_count,
    new: updatesNewModels(payload),
  });
}

/** @param {import("../shell/store.js").View} view */
export function watchCatalogUpdates(view) {
  return pageStore.slice("catalogUpdates").subscribe(view);
}
