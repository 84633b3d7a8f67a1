// @ts-check
// The signed proof folder section: export the current passport with the
// whole evidence ledger as one signed bundle, and verify any bundle file.
// One export or verification at a time; every document text goes in as text.

import { backend } from "../shell/backend.js";
import { els } from "../shell/elements.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { errorText } from "../shell/error-text.js";
import {
  FILE_SIZE_REFUSED,
  PROOF_EXPORT_REQUEST_SCHEMA,
  PROOF_EXPORT_VERIFY_REQUEST_SCHEMA,
  checkedExportAnswer,
  checkedVerification,
  ledgerChainVerified,
  proofExportReceiptIsCurrent as receiptIsCurrent,
  proofExportView,
  proofFileSizeAccepted,
  verifiedBundleStatus,
} from "./export-panel-text.js";
import { pageStore } from "../page-store.js";
import { capabilityPassportIsCurrent } from "../readiness/passport-currency.js";
import { recordProofExport } from "./export-receipt.js";
import { adoptEvidenceLedger } from "../evidence/ledger-view.js";
import { readEvidenceLedger, watchEvidenceLedger } from "../evidence/evidence-ledger.js";
import { readCapabilityPassport } from "../readiness/passport-live.js";

// The backend's last check of a chosen proof bundle, checked in turn; dropped
// when the panel starts again.
let bundleVerification = null;

// An export is going on, and the last failure the panel shows.
let proofExportBusy = false;
let proofExportError = "";



const passportCurrent = () => capabilityPassportIsCurrent() === true;

export function proofExportReceiptIsCurrent(receipt = pageStore.slice("proofExportReceipt").get()) {
  return receiptIsCurrent(receipt, { passport: readCapabilityPassport(), passportCurrent: passportCurrent(), ledger: readEvidenceLedger() });
}

export function renderVelmoraProofExport() {
  const view = proofExportView({
    busy: proofExportBusy,
    error: proofExportError,
    verification: bundleVerification,
    receipt: pageStore.slice("proofExportReceipt").get(),
    receiptCurrent: proofExportReceiptIsCurrent(),
    passportCurrent: passportCurrent(),
    chainVerified: ledgerChainVerified(readEvidenceLedger()),
    native: !backend.isDemo,
  });
  setDisabled(els.exportVelmoraProofBtn, view.exportDisabled);
  setDisabled(els.verifyVelmoraProofBtn, view.verifyDisabled);
  setText(els.proofExportState, view.state);
  const box = els.proofExportBox;
  if (!box) return;
  box.className = view.className;
  fill(box, h("strong", {}, view.heading), h("p", {}, view.line), view.small ? h("small", {}, view.small) : null);
}

// The automation hook's canned receipt and check, standing in for the
// backend's answers; the last failure goes with them.
export function adoptCannedProofExport(receipt, verification) {
  // The panel follows the receipt: what it shows beside it is set first.
  bundleVerification = verification;
  proofExportError = "";
  recordProofExport(receipt);
}

function begin() {
  proofExportBusy = true;
  proofExportError = "";
  bundleVerification = null;
  renderVelmoraProofExport();
}

function finish() {
  proofExportBusy = false;
  renderVelmoraProofExport();
}

export async function exportVelmoraProofBundle() {
  if (backend.isDemo || proofExportBusy) return;
  if (!passportCurrent()) {
    setStatus("Génère d’abord un instantané IA à jour.", "warn");
    return;
  }
  if (!ledgerChainVerified(readEvidenceLedger())) {
    setStatus("Charge et vérifie d’abord Evidence Ledger.", "warn");
    return;
  }
  begin();
  try {
    const request = { schema: PROOF_EXPORT_REQUEST_SCHEMA, passport: readCapabilityPassport() };
    const answer = checkedExportAnswer(await backend.call("export_velmora_proof_bundle", { request }));
    if (answer.cancelled) setStatus("Export du dossier de preuve annulé. Aucun fichier créé.", "warn");
    else {
      // An empty ledger is sealed afresh on every read, so the page's copy
      // can differ from the one signed: the signed one becomes the page's.
      if (answer.ledger) await adoptEvidenceLedger(answer.ledger);
      recordProofExport(answer.receipt);
      setStatus("Dossier de preuve signé, écrit et relu localement.", "ok");
    }
  } catch (error) {
    proofExportError = errorText(error) || "Export du dossier de preuve impossible";
    setStatus(`Dossier de preuve : ${proofExportError}`, "error");
  } finally {
    finish();
  }
}

export async function verifyVelmoraProofFile(event) {
  const input = event?.target ?? els.verifyVelmoraProofInput;
  const file = input?.files?.[0];
  if (!file || backend.isDemo || proofExportBusy) return;
  begin();
  try {
    // The size is known before reading: a larger file is never read.
    if (!proofFileSizeAccepted(file.size)) throw new Error(FILE_SIZE_REFUSED);
    const document = JSON.parse(await file.text());
    const request = { schema: PROOF_EXPORT_VERIFY_REQUEST_SCHEMA, document };
    bundleVerification = checkedVerification(await backend.call("verify_velmora_proof_bundle", { request }));
    setStatus(verifiedBundleStatus(bundleVerification), "ok");
  } catch (error) {
    proofExportError = errorText(error) || "Dossier de preuve invalide";
    setStatus(`Vérification du dossier : ${proofExportError}`, "error");
  } finally {
    if (input) input.value = "";
    finish();
  }
}

// Redrawn whenever the ledger it seals or the receipt it left changes; the
// passport's panel redraws it after the passport.
watchEvidenceLedger(renderVelmoraProofExport);
pageStore.slice("proofExportReceipt").subscribe(renderVelmoraProofExport);
