// @ts-check
// The evidence ledger panel in its canned state for the automation hook.
import { els } from "../shell/elements.js";
import { evidenceLedgerMarkdown, selectEvidenceSource, showCannedEvidenceLedger } from "../evidence/ledger-view.js";
import { readEvidenceLedger } from "../evidence/evidence-ledger.js";
import { cannedEvidenceLedger } from "./evidence-canned-ledger.js";

// Built on the routing state through the hook object it was called on.
export function applyEvidenceLedgerState() {
  this.applyCapabilityRouterState();
  selectEvidenceSource("capability_routing_proposed");
  showCannedEvidenceLedger(cannedEvidenceLedger());
  return {
    ledger: readEvidenceLedger(),
    panel: els.evidenceLedgerBox?.textContent ?? "",
    markdown: evidenceLedgerMarkdown(),
  };
}
