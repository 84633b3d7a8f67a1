// @ts-check
// The evidence feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { appendSelectedEvidence, clearEvidenceLedger, copyEvidenceLedger, downloadEvidenceLedger, loadEvidenceLedger, renderEvidenceLedgerPanel } from "./ledger-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const EVIDENCE_CONTROLS = [
  [["appendEvidenceBtn"], "click", appendSelectedEvidence],
  [["refreshEvidenceLedgerBtn"], "click", [loadEvidenceLedger, false]],
  [["copyEvidenceLedgerBtn"], "click", copyEvidenceLedger],
  [["downloadEvidenceLedgerBtn"], "click", downloadEvidenceLedger],
  [["clearEvidenceLedgerBtn"], "click", clearEvidenceLedger],
  [["evidenceLedgerSource"], "change", renderEvidenceLedgerPanel],
];

export function mountEvidence() {
  bindControls(EVIDENCE_CONTROLS);
}
