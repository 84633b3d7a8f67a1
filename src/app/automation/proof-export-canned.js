// @ts-check
// The automation hook's canned proof export: the demo passport beside the
// canned ledger, and the receipt or the check the backend would answer for
// an exported or a verified bundle. Digests not computed here are
// placeholders; no file, key or signature is made.
import { readCapabilityPassport, renewCapabilityPassport } from "../readiness/passport-live.js";
import { els } from "../shell/elements.js";
import { PROOF_EXPORT_RECEIPT_SCHEMA, PROOF_EXPORT_VERIFICATION_SCHEMA } from "../proof/export-panel-text.js";
import { adoptCannedProofExport } from "../proof/export-panel-view.js";
import { readEvidenceLedger } from "../evidence/evidence-ledger.js";

const placeholder = (digit) => digit.repeat(64);

export function cannedProofExportReceipt(passport, ledger) {
  return {
    schema: PROOF_EXPORT_RECEIPT_SCHEMA,
    status: "exported",
    file_created: true,
    filename: "kelvanor-proof-bundle-proof-demo.json",
    document_sha256: placeholder("9"),
    passport_sha256: String(passport?.integrity?.digest ?? ""),
    ledger_sha256: String(ledger?.integrity?.digest ?? ""),
    ledger_entries: 3,
    verified_after_write: true,
    network_used: false,
    private_key_exported: false,
  };
}

export function cannedProofExportVerification() {
  return {
    schema: PROOF_EXPORT_VERIFICATION_SCHEMA,
    valid: true,
    export_id: "proof-demo",
    document_sha256: placeholder("9"),
    signature_algorithm: "Ed25519",
    key_id: "local-proof-demo",
    assurance: "local_installation_continuity",
    ledger_entries: 3,
    hardware_attested: false,
    owner_identity_verified: false,
    notarized_by_kelvanor_server: false,
    network_used: false,
    local_key_available: true,
    same_local_installation: true,
  };
}

const disabledOf = (element) => (element ? element.disabled : true);

export async function applyVelmoraProofExportState(mode = "ready") {
  this.applyDemoState();
  this.applyEvidenceLedgerState();
  await renewCapabilityPassport();
  const passport = readCapabilityPassport();
  const ledger = readEvidenceLedger();
  adoptCannedProofExport(
    mode === "exported" ? cannedProofExportReceipt(passport, ledger) : null,
    mode === "verified" ? cannedProofExportVerification() : null,
  );
  // The passport, the ledger and the export panels follow what was kept here.
  if (els.proofExportDetails) els.proofExportDetails.open = true;
  return {
    mode,
    state: els.proofExportState?.textContent ?? "",
    panel: els.proofExportBox?.textContent ?? "",
    exportDisabled: disabledOf(els.exportVelmoraProofBtn),
    verifyDisabled: disabledOf(els.verifyVelmoraProofBtn),
    passportDownloadDisabled: disabledOf(els.downloadCapabilityPassportBtn),
    ledgerDownloadDisabled: disabledOf(els.downloadEvidenceLedgerBtn),
  };
}
