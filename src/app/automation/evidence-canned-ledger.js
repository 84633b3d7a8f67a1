// @ts-check
// The automation hook's canned ledger: three chained entries over the board,
// plan and routing steps of the canned workstack flow. Its digests are
// placeholders, and `test_mode` lets the panel draw it outside the window
// while its actions stay with the backend.

const placeholder = (digit) => digit.repeat(64);

function cannedEntry(sequence, eventType, actorId, proofLevel, digit, previous) {
  return {
    schema: "kelvanor.evidence_entry.v1",
    contract_version: "2026-07-28",
    entry_id: `ev-${digit.repeat(24)}`,
    sequence,
    recorded_at_ms: 1_785_000_000_000 + sequence * 60_000,
    event_type: eventType,
    workstack_id: sequence === 1 ? null : "ws-demo-vodavo-dizu",
    actor: { kind: "kelvanor_component", id: actorId },
    evidence: {
      source_schema: null,
      source_document_sha256: placeholder(String(sequence)),
      source_integrity_sha256: null,
      proof_level: proofLevel,
      claims: {},
      source_contract_valid: true,
    },
    validation: { source_contract_valid: true, independent_run_verification: false },
    execution: { started: false, latency_ms: null, api_cost_eur: 0, cost_status: "not_incurred" },
    human_decision: { status: "not_recorded" },
    critique: { status: "not_performed" },
    privacy: { raw_source_stored: false, raw_prompt_stored: false, raw_model_output_stored: false, credentials_stored: false },
    previous_digest: previous,
    integrity: {
      algorithm: "SHA-256",
      canonicalization: "recursive-key-sort-json-v1",
      scope: "canonical_document_without_integrity",
      digest: placeholder(digit),
    },
  };
}

export function cannedEvidenceLedger() {
  const board = cannedEntry(1, "board_observed", "board_observer", "remote_response_digest", "a", null);
  const plan = cannedEntry(2, "workstack_compiled", "workstack_composer", "signed_local_plan", "b", board.integrity.digest);
  plan.evidence.source_schema = "kelvanor.workstack.v1";
  board.evidence.source_schema = "kelvanor.board_observer_result.v1";
  const routing = cannedEntry(3, "capability_routing_proposed", "capability_router", "signed_dry_run_proposal", "c", plan.integrity.digest);
  routing.evidence.source_schema = "kelvanor.capability_router_result.v1";
  const entries = [board, plan, routing];
  return {
    schema: "kelvanor.evidence_ledger.v2",
    storage_version: 2,
    contract_version: "2026-07-28",
    migration_history: [],
    ledger_id: "ledger-demo-vodavo-dizu",
    created_at_ms: board.recorded_at_ms,
    updated_at_ms: routing.recorded_at_ms,
    head_digest: routing.integrity.digest,
    entries,
    verification: { chain_valid: true, entries_verified: entries.length, last_verified_at_ms: routing.recorded_at_ms },
    policy: {
      local_only: true,
      append_only_between_resets: true,
      raw_source_documents_stored: false,
      raw_prompts_stored: false,
      raw_model_outputs_stored: false,
      credentials_stored: false,
      human_decision_required_for_execution: true,
    },
    integrity: {
      algorithm: "SHA-256",
      canonicalization: "recursive-key-sort-json-v1",
      scope: "canonical_document_without_integrity",
      digest: placeholder("d"),
    },
    test_mode: true,
  };
}
