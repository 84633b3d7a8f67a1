// Ledgers built and sealed with the page's own digest, for the page's chain
// check and for the backend's cross-check. Entries follow each event type's
// local policy, and their claims hold the numbers and strings on which the
// page's and the backend's canonical texts could drift apart.
import { evidenceIntegrityBlock } from "../../../src/app/evidence/ledger-chain.js";

export const DIGEST_A = "a".repeat(64);

// Blocks that make an entry of `type` pass the local policy.
const POLICY_BLOCKS = {
  board_observed: {},
  workstack_arena_codex_pilot_verified: {
    validation: { source_contract_valid: true, independent_run_verification: true },
    execution: { started: true, latency_ms: 4210, api_cost_eur: null, cost_status: "vendor_cli_quota_or_cost_unknown" },
    human_decision: { status: "explicitly_confirmed_codex_cli_pilot" },
  },
  local_action_execution_recorded: {
    validation: { source_contract_valid: true, independent_run_verification: true },
    execution: { started: true, latency_ms: 1200, api_cost_eur: 0, cost_status: "local_action_no_api_cost" },
    human_decision: { status: "explicitly_approved_in_native_ui" },
    claims: { action: "benchmark_model" },
  },
  workstack_human_review_recorded: {
    human_decision: { status: "accepted_for_future_comparison" },
  },
};

// Values whose text differs between number and string writers.
export const AWKWARD_CLAIMS = {
  half: 0.5,
  tiny: 1e-7,
  small: 0.000001,
  big: 1e21,
  whole_float_like: 10000000000000000,
  fraction: 123456.789,
  negative: -2.5e-5,
  third: 1 / 3,
  accents: "Décision préparée — ok ✓",
  astral: "emoji 😀",
  controls: "tab\tline\nnul\u0001 sep\u2028 quote\" slash\\ /",
};

export function pageEntry(sequence, type, previous, extra = {}) {
  const blocks = structuredClone(POLICY_BLOCKS[type] ?? {});
  return {
    schema: "kelvanor.evidence_entry.v1",
    contract_version: "2026-07-28",
    entry_id: `ev-${String(sequence).padStart(24, "0")}`,
    sequence,
    recorded_at_ms: 1_785_000_000_000 + sequence,
    event_type: type,
    workstack_id: null,
    actor: { kind: "kelvanor_component", id: "board_observer" },
    evidence: {
      source_schema: "kelvanor.board_observer_result.v1",
      source_document_sha256: DIGEST_A,
      source_integrity_sha256: null,
      proof_level: "remote_response_digest",
      claims: { ...(blocks.claims ?? {}), ...structuredClone(extra.claims ?? {}) },
      source_contract_valid: true,
    },
    validation: blocks.validation ?? { source_contract_valid: true, independent_run_verification: false },
    execution: blocks.execution ?? { started: false, latency_ms: null, api_cost_eur: 0, cost_status: "not_incurred" },
    human_decision: blocks.human_decision ?? { status: "not_recorded" },
    critique: { status: "not_performed" },
    privacy: { raw_source_stored: false, raw_prompt_stored: false, raw_model_output_stored: false, credentials_stored: false },
    previous_digest: previous,
  };
}

export function emptyLedger() {
  return {
    schema: "kelvanor.evidence_ledger.v2",
    storage_version: 2,
    contract_version: "2026-07-28",
    migration_history: [],
    ledger_id: null,
    created_at_ms: null,
    updated_at_ms: null,
    head_digest: null,
    entries: [],
    verification: { chain_valid: true, entries_verified: 0, last_verified_at_ms: 1_785_000_000_000 },
    policy: {
      local_only: true,
      append_only_between_resets: true,
      raw_source_documents_stored: false,
      raw_prompts_stored: false,
      raw_model_outputs_stored: false,
      credentials_stored: false,
      human_decision_required_for_execution: true,
    },
  };
}

export async function seal(document) {
  document.integrity = await evidenceIntegrityBlock(document);
  return document;
}

// Re-chains and re-seals from entry `index` on, then the ledger, so that
// only a planted fault stays visible.
export async function resealFrom(ledger, index = 0) {
  let previous = index === 0 ? null : ledger.entries[index - 1].integrity.digest;
  for (const entry of ledger.entries.slice(index)) {
    entry.previous_digest = previous;
    await seal(entry);
    previous = entry.integrity.digest;
  }
  ledger.head_digest = previous;
  return seal(ledger);
}

// A sealed ledger with one entry per type, the first carrying the awkward
// claims.
export async function pageLedger(types = ["board_observed", "workstack_arena_codex_pilot_verified", "local_action_execution_recorded"]) {
  const ledger = emptyLedger();
  types.forEach((type, index) => {
    ledger.entries.push(pageEntry(index + 1, type, null, index === 0 ? { claims: AWKWARD_CLAIMS } : {}));
  });
  if (types.length > 0) {
    ledger.ledger_id = `ledger-${"c".repeat(24)}`;
    ledger.created_at_ms = 1_785_000_000_001;
    ledger.updated_at_ms = 1_785_000_000_000 + types.length;
  }
  ledger.verification.entries_verified = types.length;
  return resealFrom(ledger, 0);
}
