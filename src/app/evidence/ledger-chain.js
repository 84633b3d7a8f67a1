// @ts-check
// The page's own check of a ledger the backend hands over: the same chain
// rule, per-entry local policy and digests, with the same messages, so a
// ledger whose `verification` block claims a valid chain is never shown as
// such on the backend's word alone. Pure apart from the digest function.
//
// One difference is unavoidable: once parsed, 0.0 and 0 are the same number
// here, so the integer-only rules cannot tell them apart. The digests still
// agree, since both sides write numbers in the page's form.
import { canonicalJson } from "../../modules/benchmark-proof-engine/canonical.js";
import { isObject } from "../shell/values.js";

export const EVIDENCE_LEDGER_SCHEMA = "kelvanor.evidence_ledger.v2";
export const EVIDENCE_ENTRY_SCHEMA = "kelvanor.evidence_entry.v1";
export const MAX_EVIDENCE_ENTRIES = 500;

export const INTEGRITY_ALGORITHM = "SHA-256";
export const INTEGRITY_CANONICALIZATION = "recursive-key-sort-json-v1";
export const INTEGRITY_SCOPE = "canonical_document_without_integrity";

export const DIGEST_UNAVAILABLE = "Empreinte SHA-256 indisponible dans cette page.";

const hasOwn = (value, key) => isObject(value) && Object.prototype.hasOwnProperty.call(value, key);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

function subtleDigest() {
  const subtle = globalThis.crypto?.subtle;
  return subtle && typeof subtle.digest === "function" ? subtle : null;
}

// SHA-256 of the UTF-8 bytes of `text`, in lower-case hex. Throws
// `unavailable` where the page has no Web Crypto (outside a secure page).
export async function sha256TextHex(text, unavailable = DIGEST_UNAVAILABLE) {
  const subtle = subtleDigest();
  if (!subtle) throw new Error(unavailable);
  return hex(await subtle.digest("SHA-256", new TextEncoder().encode(String(text))));
}

// SHA-256 of the canonical text of `document` without its `integrity`
// member, in lower-case hex. Throws DIGEST_UNAVAILABLE outside a secure page.
export async function evidenceDocumentDigest(document) {
  const copy = isObject(document) ? { ...document } : document;
  if (isObject(copy)) delete copy.integrity;
  return sha256TextHex(canonicalJson(copy));
}

// The integrity block the backend writes, over every other member.
export async function evidenceIntegrityBlock(document) {
  return {
    algorithm: INTEGRITY_ALGORITHM,
    canonicalization: INTEGRITY_CANONICALIZATION,
    scope: INTEGRITY_SCOPE,
    digest: await evidenceDocumentDigest(document),
  };
}

const pointer = (value, path) =>
  path
    .split("/")
    .slice(1)
    .reduce((node, key) => (hasOwn(node, key) ? node[key] : undefined), value);

const isFalse = (value) => value === false;
const isZero = (value) => typeof value === "number" && Number.isInteger(value) && value === 0;
const isCount = (value, expected) => typeof value === "number" && Number.isInteger(value) && value >= 0 && value === expected;
const oneOf = (...words) => (value) => typeof value === "string" && words.includes(value);
const presentNull = Symbol("present and null");

const NO_COST = [
  ["/execution/api_cost_eur", isZero],
  ["/execution/cost_status", oneOf("not_incurred")],
];
const STACK_RUN = [
  ["/human_decision/status", oneOf("explicitly_selected_and_confirmed_in_native_ui")],
  ["/execution/cost_status", oneOf("declared_observation_with_unknowns_preserved")],
  ["/evidence/claims/subscription_automation", isFalse],
  ["/evidence/claims/winner_declared", isFalse],
];
const COMMONS = {
  started: true,
  rules: [
    ["/execution/api_cost_eur", isZero],
    ["/execution/cost_status", oneOf("local_export_no_api_cost")],
    ["/human_decision/status", oneOf("explicitly_approved_in_native_ui", "explicitly_revoked_in_native_ui")],
    ["/evidence/claims/action", oneOf("export", "revoke")],
    ["/evidence/claims/network_sent", isFalse],
    ["/evidence/claims/field_test_proof", isFalse],
    ["/evidence/claims/community_verified", isFalse],
  ],
};

// Event types with their own rules; any other type must not have started.
const ENTRY_POLICY = {
  workstack_human_review_recorded: {
    started: false,
    rules: [["/human_decision/status", oneOf("rejected_by_human", "revision_requested", "accepted_for_future_comparison")], ...NO_COST],
  },
  local_action_decision_recorded: {
    started: false,
    rules: [...NO_COST, ["/human_decision/status", oneOf("explicitly_rejected_in_native_ui")]],
  },
  tolvenar_stack_finish_review_recorded: {
    started: false,
    rules: [
      ["/human_decision/status", oneOf("structured_owner_finish_recorded")],
      ...NO_COST,
      ["/evidence/claims/objective_score_modified", isFalse],
      ["/evidence/claims/pareto_eligible", isFalse],
      ["/evidence/claims/winner_declared", isFalse],
    ],
  },
  local_action_execution_recorded: {
    started: true,
    rules: [
      ["/execution/api_cost_eur", isZero],
      ["/execution/cost_status", oneOf("local_action_no_api_cost")],
      ["/human_decision/status", oneOf("explicitly_approved_in_native_ui")],
      ["/evidence/claims/action", oneOf("install_model", "benchmark_model", "export_report")],
    ],
  },
  benchmark_commons_export_recorded: COMMONS,
  benchmark_commons_revocation_recorded: COMMONS,
  tolvenar_stack_run_verified: { started: true, rules: STACK_RUN },
  tolvenar_stack_failure_recorded: {
    started: true,
    rules: [...STACK_RUN, ["/evidence/claims/raw_error_stored", isFalse], ["/evidence/claims/comparison_eligible", isFalse]],
  },
  tolvenar_reference_pilot_verified: {
    started: true,
    rules: [
      ["/execution/api_cost_eur", isZero],
      ["/execution/cost_status", oneOf("not_incurred")],
      ["/human_decision/status", oneOf("explicitly_confirmed_reference_pilot")],
    ],
  },
  tolvenar_ollama_candidate_verified: {
    started: true,
    rules: [
      ["/execution/api_cost_eur", isZero],
      ["/execution/cost_status", oneOf("api_not_incurred_energy_not_measured")],
      ["/human_decision/status", oneOf("explicitly_confirmed_local_candidate")],
    ],
  },
  workstack_arena_codex_pilot_verified: {
    started: true,
    rules: [
      ["/execution/api_cost_eur", presentNull],
      ["/execution/cost_status", oneOf("vendor_cli_quota_or_cost_unknown")],
      ["/human_decision/status", oneOf("explicitly_confirmed_codex_cli_pilot")],
    ],
  },
};

function holds(entry, [path, rule]) {
  if (rule === presentNull) {
    const parts = path.split("/");
    const holder = pointer(entry, parts.slice(0, -1).join("/"));
    return hasOwn(holder, parts.at(-1)) && holder[parts.at(-1)] === null;
  }
  return rule(pointer(entry, path));
}

export function entryMeetsLocalPolicy(entry) {
  const policy = ENTRY_POLICY[entry.event_type] ?? { started: false, rules: [] };
  if (pointer(entry, "/privacy/raw_source_stored") !== false) return false;
  if (pointer(entry, "/execution/started") !== policy.started) return false;
  if (pointer(entry, "/validation/independent_run_verification") !== policy.started) return false;
  return policy.rules.every((rule) => holds(entry, rule));
}

// The stored digest when it is well formed and matches; `{ error }` else.
export async function checkEvidenceIntegrity(document, label) {
  const stored = pointer(document, "/integrity/digest");
  if (typeof stored !== "string" || !/^[0-9a-fA-F]{64}$/.test(stored)) {
    return { error: `Empreinte ${label} absente ou invalide.` };
  }
  const computed = await evidenceDocumentDigest(document);
  if (computed !== stored) return { error: `Empreinte ${label} incoherente.` };
  return { digest: stored };
}

// "" when the chain holds, else the first failure's message. The walk stops
// at the first fault, exactly as the backend's does, so both name the same.
export async function verifyEvidenceChain(ledger) {
  try {
    const entries = isObject(ledger) ? ledger.entries : undefined;
    if (!Array.isArray(entries)) return "Entrees Evidence Ledger absentes.";
    if (entries.length > MAX_EVIDENCE_ENTRIES) return "Evidence Ledger trop volumineux.";
    let previous = null;
    for (const [index, entry] of entries.entries()) {
      if (!isObject(entry) || entry.schema !== EVIDENCE_ENTRY_SCHEMA || !isCount(entry.sequence, index + 1)) {
        return "Sequence Evidence Ledger invalide.";
      }
      const link = entry.previous_digest;
      if (typeof link === "string" ? previous === null || link !== previous : previous !== null) {
        return "Chaine Evidence Ledger rompue.";
      }
      if (typeof entry.event_type !== "string") return "Type d'entree Evidence Ledger absent.";
      if (!entryMeetsLocalPolicy(entry)) return "Entree Evidence Ledger non conforme a la politique locale.";
      const checked = await checkEvidenceIntegrity(entry, "d'entree");
      if (checked.error) return checked.error;
      previous = checked.digest;
    }
    const head = ledger.head_digest;
    if (typeof head === "string" ? previous === null || head !== previous : previous !== null) {
      return "Tete Evidence Ledger incoherente.";
    }
    if (pointer(ledger, "/policy/raw_source_documents_stored") !== false || pointer(ledger, "/policy/append_only_between_resets") !== true) {
      return "Politique de confidentialite Evidence Ledger invalide.";
    }
    const own = await checkEvidenceIntegrity(ledger, "du Ledger");
    return own.error ?? "";
  } catch (error) {
    return error instanceof Error && error.message ? error.message : DIGEST_UNAVAILABLE;
  }
}

// What every use of a version 2 ledger checks first, then the chain.
export async function checkEvidenceLedgerContract(ledger) {
  if (
    !isObject(ledger) ||
    ledger.schema !== EVIDENCE_LEDGER_SCHEMA ||
    !isCount(ledger.storage_version, 2) ||
    !Array.isArray(ledger.migration_history)
  ) {
    return "Contrat Evidence Ledger invalide.";
  }
  return verifyEvidenceChain(ledger);
}
