// @ts-check
// Where the last vault export of this page went ("" before one): the vault
// panel opens it, and the self-test report and the history panel read it.
// Kept for the life of the page only; no view draws it by itself.

let lastPath = "";

/** @returns {string} */
export function lastVaultPath() {
  return lastPath;
}

/** @param {string} path */
export function setLastVaultPath(path) {
  lastPath = String(path ?? "");
}
