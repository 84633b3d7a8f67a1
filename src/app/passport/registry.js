// @ts-check
// The capability passport's and the Drelmont profile's entries in the page's
// feature registry.

import {
  buildCapabilityPassport,
  capabilityPassportDocument,
  capabilityPassportMarkdown,
  copyCapabilityPassport,
  downloadCapabilityPassport,
  generateCapabilityPassport,
  verifyCapabilityPassportIntegrity,
} from "./passport-view.js";
import { renderCapabilityPassportPanel } from "./passport-panel.js";
import {
  copyDrelmontBridgeJson,
  copyDrelmontBridgeMarkdown,
  downloadDrelmontBridgeJson,
  drelmontBridgeMarkdown,
  drelmontReadiness,
  renderDrelmontBridgePanel,
} from "./drelmont-view.js";

export const PASSPORT_FUNCTIONS = {
  // Getter for scripts: the current profile, whatever they are passed.
  drelmontBridge: () => drelmontReadiness(),
  capabilityPassportDocument,
  buildCapabilityPassport,
  verifyCapabilityPassportIntegrity,
  capabilityPassportMarkdown,
  generateCapabilityPassport,
  copyCapabilityPassport,
  downloadCapabilityPassport,
  renderCapabilityPassportPanel,
  drelmontReadiness,
  drelmontBridgeMarkdown,
  renderDrelmontBridgePanel,
  copyDrelmontBridgeJson,
  downloadDrelmontBridgeJson,
  copyDrelmontBridgeMarkdown,
};
