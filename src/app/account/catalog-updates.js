// @ts-check
// The catalogue versions the account's updates named last. The account owns
// them; the catalogue view follows them.
import { pageStore } from "../page-store.js";
import { updatesNewModels } from "./account-text.js";
import { readCompatibility } from "../machine/machine-slices.js";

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

// The verdict's compatibility with the versions the updates named laid over
// it, for the catalogue view; null while no updates answer named any.
export function compatibilityWithCatalogUpdates(compatibility = readCompatibility() ?? {}) {
  const updates = readCatalogUpdates();
  if (!updates) return null;
  return { ...compatibility, ...updates, catalog_count: updates.catalog_count ?? compatibility.catalog_count };
}

/** @param {import("../shell/store.js").View} view */
export function watchCatalogUpdates(view) {
  return pageStore.slice("catalogUpdates").subscribe(view);
}
