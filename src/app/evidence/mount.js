// @ts-check
// The evidence feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { appendSelectedEvidence, clearEvidenceLedger, copyEvidenceLedger, downloadEvidenceLedger, loadEvidenceLedger, renderEvidenceLedgerPanel } from "./ledger-view.js";
import { followEvidenceSources, provideLedgerViewNeighbours, useEvidenceReaders } from "./ledger-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const EVIDENCE_CONTROLS = [
  [["appendEvidenceBtn"], "click", appendSelectedEvidence],
  [["refreshEvidenceLedgerBtn"], "click", [loadEvidenceLedger, false]],
  [["copyEvidenceLedgerBtn"], "click", copyEvidenceLedger],
  [["downloadEvidenceLedgerBtn"], "click", downloadEvidenceLedger],
  [["clearEvidenceLedgerBtn"], "click", clearEvidenceLedger],
  [["evidenceLedgerSource"], "change", renderEvidenceLedgerPanel],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountEvidence(handed) {
  bindControls(EVIDENCE_CONTROLS);
  useEvidenceReaders(handed.readers);
  followEvidenceSources(handed.sources);
  provideLedgerViewNeighbours(handed.ledgerView);
}
