// @ts-check
// The hidden suite vault panel's rules: which receipt the page accepts, the
// page's checks of the three commands' answers, the seal request, and what
// the panel shows in each state. No DOM here; the panel never sees a seed.
import { record } from "../shell/values.js";

export const TOLVENAR_HIDDEN_SUITE_SEAL_REQUEST_SCHEMA = "kelvanor.tolvenar_hidden_suite_seal_request.v1";
export const TOLVENAR_HIDDEN_SUITE_SEAL_RESULT_SCHEMA = "kelvanor.tolvenar_hidden_suite_seal_result.v1";
export const TOLVENAR_HIDDEN_SUITE_STATUS_SCHEMA = "kelvanor.tolvenar_hidden_suite_status.v1";
export const TOLVENAR_HIDDEN_SUITE_RECEIPT_SCHEMA = "kelvanor.tolvenar_hidden_suite_receipt.v1";

const HEX64 = /^[0-9a-fA-F]{64}$/;
const EMPTY_TEXT = "Génère cinq seeds privés dans les données locales de l'application. Le reçu expose seulement leur nombre et une empreinte.";

// The status's receipt when the page may rely on it, else null.
export function acceptedVaultReceipt(status) {
  const s = record(status);
  const receipt = record(s.receipt);
  if (s.exists !== true || receipt.schema !== TOLVENAR_HIDDEN_SUITE_RECEIPT_SCHEMA) return null;
  const privacy = record(receipt.privacy);
  const security = record(receipt.security);
  if (privacy.suite_contents_returned !== false || privacy.hidden_seeds_returned !== false) return null;
  if (security.encrypted_at_rest !== false || security.worker_access_blocked !== false) return null;
  if (record(receipt.readiness).scientific_eligible !== false) return null;
  if (!HEX64.test(typeof receipt.suite_digest === "string" ? receipt.suite_digest : "")) return null;
  return s.receipt;
}

export function sealRequest(replacing) {
  return { schema: TOLVENAR_HIDDEN_SUITE_SEAL_REQUEST_SCHEMA, benchmark_id: "vodavo-dizu-v1", hidden_seed_count: 5, replace_existing: replacing === true };
}

// A load's answer: the status to hold, or the page's refusal text.
export function checkLoadedStatus(answer) {
  const a = record(answer);
  if (a.schema !== TOLVENAR_HIDDEN_SUITE_STATUS_SCHEMA || a.contents_returned !== false || a.vault_path_returned !== false) {
    return { error: "statut natif Hidden Suite non conforme" };
  }
  if (a.exists === true && !acceptedVaultReceipt(a)) return { error: "reçu Hidden Suite invalide" };
  return { status: answer };
}

// A seal's answer: the status the page builds from it, or the refusal text.
export function checkSealAnswer(answer) {
  const a = record(answer);
  if (a.schema !== TOLVENAR_HIDDEN_SUITE_SEAL_RESULT_SCHEMA || a.contents_returned !== false || record(a.receipt).schema !== TOLVENAR_HIDDEN_SUITE_RECEIPT_SCHEMA) {
    return { error: "réponse native de scellement non conforme" };
  }
  return {
    status: { schema: TOLVENAR_HIDDEN_SUITE_STATUS_SCHEMA, exists: true, receipt: a.receipt, contents_returned: false, vault_path_returned: false },
    replaced: a.replaced === true,
  };
}

export function checkClearAnswer(answer) {
  const a = record(answer);
  if (a.schema !== TOLVENAR_HIDDEN_SUITE_STATUS_SCHEMA || a.exists !== false) return { error: "suppression native incomplète" };
  return { status: answer };
}

// The receipt digest a held status names, or null.
export function vaultReceiptDigest(status) {
  const digest = record(record(record(status).receipt).integrity).digest;
  return digest === undefined ? null : digest;
}

function digestExcerpt(digest) {
  if (typeof digest !== "string" || !digest) return "absente";
  return `${digest.slice(0, 12)}…${digest.slice(-8)}`;
}

// What the panel shows: its label, whether the box is empty, the box's
// content (text, or the failure pair, or three receipt lines), the seal
// button's text and which buttons are disabled. "Effacer" stays enabled
// while a failure is held, so a damaged suite can be cleared here.
export function vaultPanelView({ native, status, busy, error }) {
  const receipt = acceptedVaultReceipt(status);
  const live = native || record(status).test_mode === true;
  const blocked = !native || busy === true;
  const view = {
    sealLabel: receipt ? "Remplacer la suite" : "Sceller 5 seeds privés",
    sealDisabled: blocked,
    refreshDisabled: blocked,
    clearDisabled: blocked || (!receipt && !error),
    empty: true,
  };
  if (!live) return { ...view, label: "app native requise", text: "Le vault local est disponible uniquement dans l'application Windows/Linux." };
  if (busy) return { ...view, label: "opération locale", text: "Génération ou vérification locale. Aucun seed privé n'est renvoyé à l'interface." };
  if (error) return { ...view, label: "vault refusé", failure: ["Suite cachée non fiable", error] };
  if (!receipt) return { ...view, label: "non scellée", text: EMPTY_TEXT };
  const seeds = receipt.hidden_seeds_total ?? 0;
  const checks = receipt.private_checks_total ?? 0;
  return {
    ...view,
    label: "scellée localement",
    empty: false,
    lines: [
      receipt.suite_id ? String(receipt.suite_id) : "Suite cachée",
      `${seeds} seeds privés · ${checks} familles de checks · SHA-256 ${digestExcerpt(receipt.suite_digest)}`,
      "Contenu non renvoyé · stockage local non chiffré · non monté dans le pilote ou Codex · lu seulement après gel du code pour le holdout Ollama",
    ],
  };
}
