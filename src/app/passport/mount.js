// @ts-check
// The passport feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { copyDrelmontBridgeJson, copyDrelmontBridgeMarkdown, downloadDrelmontBridgeJson } from "./drelmont-view.js";
import { copyCapabilityPassport, downloadCapabilityPassport, generateCapabilityPassport } from "./passport-view.js";
import { redrawAfterPassportPanel } from "./passport-panel.js";
import { provideDrelmontViewNeighbours } from "./drelmont-view.js";
import { providePassportTextNeighbours } from "./passport-text.js";
import { providePassportViewNeighbours } from "./passport-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const PASSPORT_CONTROLS = [
  [["copyDrelmontBridgeJsonBtn"], "click", copyDrelmontBridgeJson],
  [["downloadDrelmontBridgeJsonBtn"], "click", downloadDrelmontBridgeJson],
  [["copyDrelmontBridgeMdBtn"], "click", copyDrelmontBridgeMarkdown],
  [["generateCapabilityPassportBtn"], "click", generateCapabilityPassport],
  [["copyCapabilityPassportBtn"], "click", copyCapabilityPassport],
  [["downloadCapabilityPassportBtn"], "click", downloadCapabilityPassport],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountPassport(handed) {
  bindControls(PASSPORT_CONTROLS);
  redrawAfterPassportPanel(handed.panelDependents);
  provideDrelmontViewNeighbours(handed.drelmontView);
  providePassportTextNeighbours(handed.passportText);
  providePassportViewNeighbours(handed.passportView);
}
