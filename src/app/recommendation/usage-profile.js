// @ts-check
// The usage profile the page works for: the one stored, else the one the
// scanned machine suggests. Apart from the recommendation panel so that the
// machine context can read it without importing the panel.
import { readStorage } from "../shell/page-storage.js";
import { USAGE_PROFILE_KEY } from "../constants.js";
import { pageStore } from "../page-store.js";
import { usageProfile, usageProfileKey } from "./recommendation-text.js";

/** @returns {string} */
export function readUsageProfileKey() {
  return usageProfileKey(readStorage(USAGE_PROFILE_KEY), pageStore.slice("scan").get());
}

export function currentUsageProfile() {
  return usageProfile(readUsageProfileKey());
}
