// The evidence ledger view's entries in the page's feature registry, with its
// canned state for the automation hook.

import { state } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { pageVars } from "../shell/page-vars.js";
import { callFeature } from "../feature-functions.js";
import { cannedEvidenceLedger } from "./canned-ledger.js";
import {
  appendSelectedEvidence,
  clearEvidenceLedger,
  copyEvidenceLedger,
  downloadEvidenceLedger,
  evidenceAvailableTypes,
  evidenceLedgerMarkdown,
  loadEvidenceLedger,
  adoptEvidenceLedger,
  renderEvidenceLedgerPanel,
  selectEvidenceSource,
  syncEvidenceSourceControl,
} from "./ledger-view.js";

function applyEvidenceLedgerState() {
  callFeature("applyCapabilityRouterState");
  state.evidenceLedger = cannedEvidenceLedger();
  pageVars.evidenceLedgerError = "";
  selectEvidenceSource("capability_routing_proposed");
  renderEvidenceLedgerPanel();
  return {
    ledger: state.evidenceLedger,
    panel: els.evidenceLedgerBox?.textContent ?? "",
    markdown: evidenceLedgerMarkdown(),
  };
}

export const EVIDENCE_FUNCTIONS = {
  evidenceAvailableTypes,
  syncEvidenceSourceControl,
  selectEvidenceSource,
  renderEvidenceLedgerPanel,
  loadEvidenceLedger,
  adoptEvidenceLedger,
  appendSelectedEvidence,
  copyEvidenceLedger,
  downloadEvidenceLedger,
  clearEvidenceLedger,
  evidenceLedgerMarkdown,
  applyEvidenceLedgerState,
};
