// @ts-check
// The capability passport's and the Drelmont profile's entries in the page's
// feature registry.

import { buildCapabilityPassport, verifyCapabilityPassportIntegrity } from "./passport-view.js";
import { drelmontBridgeMarkdown, drelmontReadiness } from "./drelmont-view.js";

export const PASSPORT_FUNCTIONS = {
  // Getter for scripts: the current profile, whatever they are passed.
  drelmontBridge: () => drelmontReadiness(),
  buildCapabilityPassport,
  verifyCapabilityPassportIntegrity,
  drelmontReadiness,
  drelmontBridgeMarkdown,
};
