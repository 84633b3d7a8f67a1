// @ts-check
// The automation hook's canned human review: the operator accepts the canned
// arena receipt for a future comparison, nothing else. Its source reference
// repeats the receipt's own values so the panel's check admits it; it is
// drawn because the receipt it reviews carries `test_mode`.
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { readWorkstackHumanReview } from "../workstack/workstack-slices.js";
import { els } from "../shell/elements.js";
import { workstackArenaResult } from "../workstack/arena-view.js";
import { adoptCannedWorkstackHumanReview, syncWorkstackReviewReasonControl } from "../workstack/review-view.js";

export function cannedWorkstackHumanReview(arena) {
  return {
    schema: "kelvanor.workstack_human_review_result.v1",
    contract_version: "2026-07-14",
    review_id: "wsr-demo-human-review",
    recorded_at_ms: 1_785_000_300_000,
    test_mode: true,
    source_ref: {
      schema: "kelvanor.workstack_arena_run_result.v1",
      run_id: arena?.run_id ?? null,
      arena_integrity_digest: arena?.integrity?.digest ?? null,
      workstack_id: arena?.workstack_ref?.workstack_id ?? null,
      candidate_id: arena?.candidate?.id ?? null,
      submission_digest: arena?.submission?.digest ?? null,
      static_checks_passed: 7,
      browser_checks_passed: 39,
    },
    review: {
      decision: "accept_for_future_comparison",
      reason_code: "signed_public_receipt_accepted",
      scope: "signed_public_receipt_only",
      reviewer_role: "local_human_operator",
      status: "accepted_for_future_comparison",
      receipt_metrics_reviewed: true,
      limitations_reviewed: true,
      artifact_visual_inspected: false,
      artifact_quality_approved: false,
    },
    consequences: {
      comparison_eligible: true,
      rerun_recommended: false,
      run_rejected: false,
      delivery_authorized: false,
      winner_authorized: false,
      board_write_authorized: false,
      merge_authorized: false,
      publish_authorized: false,
    },
    security: {
      source_result_stored: false,
      raw_cli_output_stored: false,
      screenshot_stored: false,
      free_text_stored: false,
      execution_started: false,
      credentials_read: false,
    },
    integrity: {
      algorithm: "SHA-256",
      canonicalization: "recursive-key-sort-json-v1",
      scope: "canonical_document_without_integrity",
      digest: "c".repeat(64),
    },
  };
}

export function applyWorkstackHumanReviewState() {
  this.applyWorkstackArenaState();
  if (els.workstackReviewDecision) els.workstackReviewDecision.value = "accept_for_future_comparison";
  syncWorkstackReviewReasonControl();
  for (const box of [els.workstackReviewReceiptAck, els.workstackReviewLimitsAck]) if (box) box.checked = true;
  selectEvidenceSource("workstack_human_review_recorded");
  adoptCannedWorkstackHumanReview(cannedWorkstackHumanReview(workstackArenaResult()));
  return { result: readWorkstackHumanReview(), panel: els.workstackReviewBox?.textContent ?? "" };
}
