// @ts-check
// The passport feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyDrelmontBridgeJson, copyDrelmontBridgeMarkdown, downloadDrelmontBridgeJson } from "./drelmont-view.js";
import { copyCapabilityPassport, downloadCapabilityPassport, generateCapabilityPassport } from "./passport-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const PASSPORT_CONTROLS = [
  [["copyDrelmontBridgeJsonBtn"], "click", copyDrelmontBridgeJson],
  [["downloadDrelmontBridgeJsonBtn"], "click", downloadDrelmontBridgeJson],
  [["copyDrelmontBridgeMdBtn"], "click", copyDrelmontBridgeMarkdown],
  [["generateCapabilityPassportBtn"], "click", generateCapabilityPassport],
  [["copyCapabilityPassportBtn"], "click", copyCapabilityPassport],
  [["downloadCapabilityPassportBtn"], "click", downloadCapabilityPassport],
];

export function mountPassport() {
  bindControls(PASSPORT_CONTROLS);
}
