// @ts-check
// The evidence ledger view's entries in the page's feature registry, with its
// canned state for the automation hook.

import { els } from "../shell/elements.js";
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
  showCannedEvidenceLedger,
  renderEvidenceLedgerPanel,
  selectEvidenceSource,
  syncEvidenceSourceControl,
} from "./ledger-view.js";
import { pageStore } from "../page-store.js";

const ledgerSlice = pageStore.slice("evidenceLedger");

// Built on the routing state through the hook object it was called on.
function applyEvidenceLedgerState() {
  this.applyCapabilityRouterState();
  showCannedEvidenceLedger(cannedEvidenceLedger());
  selectEvidenceSource("capability_routing_proposed");
  renderEvidenceLedgerPanel();
  return {
    ledger: ledgerSlice.get(),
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
