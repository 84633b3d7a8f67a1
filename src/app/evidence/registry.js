// @ts-check
// The evidence ledger view's entries in the page's feature registry.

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
};
