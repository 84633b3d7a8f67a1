// @ts-check
// The signed proof folder section at the foot of the evidence ledger panel:
// the receipt's currency, which of the seven rows to draw, and the checks
// of what the two native commands answer. Pure.
import { isObject } from "../shell/values.js";


export const PROOF_EXPORT_REQUEST_SCHEMA = "kelvanor.proof_export_request.v1";
export const PROOF_EXPORT_VERIFY_REQUEST_SCHEMA = "kelvanor.proof_export_verify_request.v1";
export const PROOF_EXPORT_RECEIPT_SCHEMA = "kelvanor.proof_export_receipt.v1";
export const PROOF_EXPORT_VERIFICATION_SCHEMA = "kelvanor.proof_export_verification.v1";
export const MAX_PROOF_IMPORT_BYTES = 4 * 1024 * 1024;
export const FILE_SIZE_REFUSED = "fichier absent ou supérieur à 4 Mio";

const READY_LINE = "Le dossier signé lie l'instantané IA et Evidence Ledger dans une seule enveloppe, signée après la confirmation du système.";

export function ledgerChainVerified(ledger) {
  return isObject(ledger) && isObject(ledger.verification) && ledger.verification.chain_valid === true;
}

// `passportCurrent` is the passport's own currency test.
export function proofExportReceiptIsCurrent(receipt, { passport, passportCurrent, ledger }) {
  if (!isObject(receipt) || receipt.schema !== PROOF_EXPORT_RECEIPT_SCHEMA || receipt.status !== "exported") return false;
  if (!passportCurrent || !ledgerChainVerified(ledger)) return false;
  return String(receipt.passport_sha256) === String(passport?.integrity?.digest) && String(receipt.ledger_sha256) === String(ledger?.integrity?.digest);
}

// First 14 and last 8 characters, or "absent".
export function exportDigest(value) {
  const digest = typeof value === "string" ? value : "";
  if (!digest) return "absent";
  return digest.length > 22 ? `${digest.slice(0, 14)}…${digest.slice(-8)}` : digest;
}

const entries = (document) => `${Number(document?.ledger_entries) || 0} entrée(s) · SHA-256 ${exportDigest(document?.document_sha256)}`;

// The section's drawing: the buttons' state and the first matching row.
export function proofExportView({ busy, error, verification, receipt, receiptCurrent, passportCurrent, chainVerified, native }) {
  const buttons = {
    exportDisabled: busy || !native || !passportCurrent || !chainVerified,
    verifyDisabled: busy || !native,
  };
  const row = (state, className, heading, line, small = "") => ({ ...buttons, state, className, heading, line, small });
  if (busy) {
    return row(
      "vérification native",
      "proof-export-box empty",
      "Contrôle du dossier",
      "Le backend vérifie les deux chaînes, passeport et Ledger, avant toute écriture ou validation.",
    );
  }
  if (error) return row("dossier refusé", "proof-export-box empty", "Preuve non valide", error);
  if (isObject(verification) && verification.schema === PROOF_EXPORT_VERIFICATION_SCHEMA) {
    return row(
      "signature valide",
      "proof-export-box verified",
      "Dossier intact · Ed25519",
      entries(verification),
      `${verification.same_local_installation === true ? "clé reconnue sur cette installation" : "clé externe ou installation différente"} · identité, matériel et notarisation Kelvanor non attestés.`,
    );
  }
  if (receiptCurrent) {
    return row(
      "export relu et signé",
      "proof-export-box verified",
      (typeof receipt?.filename === "string" && receipt.filename) || "Dossier de preuve créé",
      entries(receipt),
      "Clé privée conservée dans les données locales de l’application · aucun chemin ni réseau dans le reçu.",
    );
  }
  if (!passportCurrent) return row("instantané requis", "proof-export-box empty", "Générez un instantané IA à jour", READY_LINE);
  if (!chainVerified) return row("Ledger requis", "proof-export-box empty", "Chargez et vérifiez Evidence Ledger", READY_LINE);
  return row(
    "prêt à exporter",
    "proof-export-box",
    "Passport + Evidence Ledger prêts",
    "Signature locale Ed25519, écriture sans écrasement et relecture immédiate.",
    "Intégrité après export et continuité de cette installation ; aucune identité ou provenance matérielle revendiquée.",
  );
}

// The export's answer: a kept receipt (with, apart, the ledger the bundle
// signed when the answer carries it), a cancellation, or a thrown failure.
export function checkedExportAnswer(answer) {
  if (!isObject(answer) || answer.schema !== PROOF_EXPORT_RECEIPT_SCHEMA) throw new Error("reçu natif incomplet");
  if (answer.status === "cancelled") return { cancelled: true };
  if (answer.status !== "exported" || answer.verified_after_write !== true) throw new Error("le fichier n’a pas été relu après écriture");
  const { ledger, ...receipt } = answer;
  return isObject(ledger) ? { cancelled: false, receipt, ledger } : { cancelled: false, receipt };
}

export function checkedVerification(answer) {
  if (!isObject(answer) || answer.schema !== PROOF_EXPORT_VERIFICATION_SCHEMA || answer.valid !== true) {
    throw new Error("signature native non valide");
  }
  return answer;
}

// The status of a verified bundle names the key that signed it: this
// installation's, or one from elsewhere, as the panel's line does.
export function verifiedBundleStatus(verification) {
  return verification?.same_local_installation === true
    ? "Dossier de preuve intact. Signature locale Ed25519 valide."
    : "Dossier de preuve intact. Signature Ed25519 valide, faite par une clé externe ou une autre installation.";
}

export function proofFileSizeAccepted(size) {
  return Number.isFinite(size) && size > 0 && size <= MAX_PROOF_IMPORT_BYTES;
}
