// @ts-check
// The usage profile the page works for: the one chosen, else the one the
// scanned machine suggests. Apart from the recommendation panel so that the
// machine context can read it without importing the panel.
import { removeStorage, writeStorage } from "../shell/page-storage.js";
import { USAGE_PROFILE_KEY } from "../constants.js";
import { pageStore } from "../page-store.js";
import { usageProfile, usageProfileKey } from "./recommendation-text.js";
import { readScan } from "../machine/machine-slices.js";

const chosenWriter = pageStore.writer("usageProfile");

/** @returns {string} */
export function readUsageProfileKey() {
  return usageProfileKey(chosenWriter.get(), readScan());
}

// Keeps the choice in page storage and on the page, which keeps it even
// when storage refused it.
/** @param {string} key */
export function chooseUsageProfile(key) {
  writeStorage(USAGE_PROFILE_KEY, key);
  chosenWriter.set(key);
}

// Forgets the choice, in page storage and on the page: the scan decides again.
export function forgetUsageProfile() {
  removeStorage(USAGE_PROFILE_KEY);
  chosenWriter.set(null);
}

export function currentUsageProfile() {
  return usageProfile(readUsageProfileKey());
}

/** @param {import("../shell/store.js").View} view */
export function watchUsageProfile(view) {
  return pageStore.slice("usageProfile").subscribe(view);
}
