// @ts-check
// The automation hook's canned Workstack Arena run: one Codex pilot of the
// Codex Solo stack over the canned Tolvenar chain, its references repeating
// the digests of the plan, routing, experiment, workspaces and reference
// pilot the page holds, so the panel's acceptance rule admits it. It carries
// `test_mode` so the panel draws it outside the window; nothing runs.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { readWorkstackArena } from "../workstack/workstack-slices.js";
import { els } from "../shell/elements.js";
import { tolvenarReferencePilotResult, tolvenarSandboxReceipt } from "../tolvenar/admitted.js";
import { cannedBrowserEvaluation, cannedStaticGate } from "./tolvenar-canned-documents.js";
import { arenaConsent, arenaReceiptMarkdown, boundCodexCandidateId } from "../workstack/arena-text.js";
import { adoptCannedWorkstackArena, workstackArenaResult } from "../workstack/arena-view.js";
import { workstackCompiledPlan } from "../workstack/composer-view.js";
import { readCapabilityRouter } from "../router/router-proposal.js";
import { readTolvenarExperiment } from "../tolvenar/tolvenar-slices.js";

const placeholder = (digit) => digit.repeat(64);

export function cannedWorkstackArenaRun({ plan, routing, compileResult, receipt, pilot }) {
  const experiment = compileResult?.experiment ?? {};
  const candidateId = boundCodexCandidateId(compileResult);
  const routed = (Array.isArray(routing?.candidates) ? routing.candidates : []).find((c) => c?.id === candidateId) ?? {};
  const submission = placeholder("a");
  return {
    schema: "kelvanor.workstack_arena_run_result.v1",
    contract_version: "2026-07-14",
    run_id: "wsa-demo-codex-pilot",
    host_environment: "linux",
    selected_backend: "linux-bwrap-native",
    test_mode: true,
    benchmark: { id: "vodavo-dizu-v1", track: "codex_cli_visible_browser_pilot" },
    workstack_ref: { workstack_id: plan?.workstack_id ?? null, integrity_digest: plan?.integrity?.digest ?? null, raw_context_included: false },
    router_ref: { integrity_digest: routing?.integrity?.digest ?? null, dry_run_source_validated: true },
    batch_ref: {
      batch_id: receipt?.batch_id ?? null,
      experiment_digest: experiment.integrity?.digest ?? null,
      protocol_digest: experiment.protocol_digest ?? null,
      public_seed_sha256: placeholder("3"),
      stack_key: "codex-solo",
    },
    reference_pilot_ref: { pilot_id: pilot?.pilot_id ?? null, integrity_digest: pilot?.integrity?.digest ?? null },
    candidate: {
      id: candidateId,
      label: routed.label ?? "Codex CLI",
      environment: routed.environment ?? null,
      version: routed.version ?? null,
      adapter_kind: "codex_cli_vodavo_dizu_v1",
      sandbox_mode: "workspace-write",
      cli_invoked: true,
      subscription_or_vendor_quota_verified: false,
    },
    consent: arenaConsent(candidateId),
    budget: { max_duration_seconds: 300, max_attempts: 1, max_output_bytes: 524288 },
    execution: {
      started: true,
      succeeded: true,
      timed_out: false,
      attempts: 1,
      duration_ms: 4210,
      output_budget_exceeded: false,
      stdout_bytes: 8192,
      stderr_bytes: 512,
      prompt_sha256: placeholder("5"),
      stdout_sha256: placeholder("6"),
      stderr_sha256: placeholder("7"),
      raw_prompt_returned: false,
      raw_cli_output_returned: false,
    },
    submission: { materialized: true, exact_topology_verified: true, run_contract_unchanged: true, generated_code_executed: true, files_total: 4, bytes_total: 14000, digest: submission },
    evaluator: cannedStaticGate(submission),
    browser_evaluator: cannedBrowserEvaluation(submission),
    security: {
      public_benchmark_prompt_only: true,
      environment_allowlist_applied: true,
      generated_code_executed: true,
      evaluator_process_isolated: true,
      temporary_workspace_removed: true,
      vendor_cli_network_allowed_by_consent: true,
      host_read_scope_controlled_by_vendor_cli_sandbox: true,
      original_repository_mounted: false,
      original_repository_modified: false,
      board_written: false,
      merged: false,
      published: false,
      hidden_suite_mounted: false,
      hidden_suite_used: false,
      credentials_read_by_kelvanor: false,
      vendor_cli_auth_status_inspected: false,
      host_read_scope_independently_verified: false,
      raw_cli_output_returned: false,
      raw_cli_output_persisted: false,
      paths_returned: false,
    },
    cost: { amount_eur: null, status: "vendor_cli_quota_or_cost_unknown", subscription_quota_inspected: false, direct_api_call_by_kelvanor: false },
    human_gate: { status: "review_required_before_any_winner_or_delivery", winner_approval_recorded: false, delivery_approval_recorded: false },
    readiness: {
      candidate_execution_verified: true,
      submission_structure_verified: true,
      visible_gameplay_verified: true,
      hidden_evaluator_verified: false,
      scientific_eligible: false,
      winner_declared: false,
      blockers: ["hidden_suite_not_evaluated", "peer_candidates_not_run", "vendor_cost_not_measured", "human_winner_decision_required"],
    },
    integrity: {
      algorithm: "SHA-256",
      canonicalization: "recursive-key-sort-json-v1",
      scope: "canonical_document_without_integrity",
      digest: placeholder("b"),
    },
  };
}

export function applyWorkstackArenaState() {
  this.applyTolvenarState();
  const compileResult = readTolvenarExperiment();
  const run = cannedWorkstackArenaRun({
    plan: workstackCompiledPlan(),
    routing: readCapabilityRouter(),
    compileResult,
    receipt: tolvenarSandboxReceipt(),
    pilot: tolvenarReferencePilotResult(),
  });
  if (els.workstackArenaCandidate) els.workstackArenaCandidate.value = boundCodexCandidateId(compileResult);
  if (els.workstackArenaDuration) els.workstackArenaDuration.value = "300";
  for (const box of [els.workstackArenaQuotaConsent, els.workstackArenaExecutionConsent]) if (box) box.checked = true;
  selectEvidenceSource("workstack_arena_codex_pilot_verified");
  adoptCannedWorkstackArena(run);
  const accepted = workstackArenaResult();
  return {
    result: readWorkstackArena(),
    panel: els.workstackArenaBox?.textContent ?? "",
    receipt: accepted ? arenaReceiptMarkdown(accepted) : "",
  };
}
