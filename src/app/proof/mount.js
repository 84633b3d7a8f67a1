// @ts-check
// The proof feature's controls, bound by the feature once the page is composed.
import { els } from "../shell/elements.js";
import { bindControls, EVENT } from "../shell/controls.js";
import { comparePrivateMachines, copyPrivateMachineComparison, handlePrivateMachineCardInput, handlePrivateMachineOwnerConsent, openPrivateMachineImport, resetPrivateMachineComparison, useCurrentProofCardForPrivateComparison } from "./comparison-view.js";
import { copyProofCard, downloadProofCard } from "./proof-card-actions.js";
import { exportVelmoraProofBundle, verifyVelmoraProofFile } from "./export-panel-view.js";
import { provideProofViewNeighbours } from "./proof-view.js";

// The verify button opens the file picker, whose choice is then checked.
function pickProofFile() {
  els.verifyVelmoraProofInput?.click();
}

/** @type {import("../shell/controls.js").ControlRow[]} */
export const PROOF_CONTROLS = [
  [["useCurrentMachineCardBtn"], "click", useCurrentProofCardForPrivateComparison],
  [["importMachineCardABtn"], "click", [openPrivateMachineImport, "a"]],
  [["importMachineCardBBtn"], "click", [openPrivateMachineImport, "b"]],
  [["privateMachineCardAInput"], "change", [handlePrivateMachineCardInput, "a", EVENT]],
  [["privateMachineCardBInput"], "change", [handlePrivateMachineCardInput, "b", EVENT]],
  [["privateMachineOwnerConsent"], "change", handlePrivateMachineOwnerConsent],
  [["comparePrivateMachinesBtn"], "click", comparePrivateMachines],
  [["copyPrivateMachineComparisonBtn"], "click", copyPrivateMachineComparison],
  [["resetPrivateMachineComparisonBtn"], "click", resetPrivateMachineComparison],
  [["copyProofCardBtn"], "click", copyProofCard],
  [["downloadProofCardBtn"], "click", downloadProofCard],
  [["exportVelmoraProofBtn"], "click", exportVelmoraProofBundle],
  [["verifyVelmoraProofBtn"], "click", pickProofFile],
  [["verifyVelmoraProofInput"], "change", [verifyVelmoraProofFile, EVENT]],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountProof(handed) {
  bindControls(PROOF_CONTROLS);
  provideProofViewNeighbours(handed.proofView);
}
