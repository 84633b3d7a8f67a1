// @ts-check
// The human review panel's rules: the decision table with its page labels,
// the request it sends, the page's check of a recorded review against the
// current receipt, and what the panel shows in each state. No DOM here.
import { record } from "../shell/values.js";

export const WORKSTACK_REVIEW_REQUEST_SCHEMA = "kelvanor.workstack_human_review_request.v1";
export const WORKSTACK_REVIEW_RESULT_SCHEMA = "kelvanor.workstack_human_review_result.v1";

// decision, reason, status, flags, then the page's three labels.
export const REVIEW_DECISIONS = [
  {
    decision: "accept_for_future_comparison",
    reason: "signed_public_receipt_accepted",
    status: "accepted_for_future_comparison",
    flags: { comparison_eligible: true, rerun_recommended: false, run_rejected: false },
    label: "Accepter pour comparaison",
    reasonLabel: "Reçu public accepté",
    statusLabel: "Accepté pour comparaison",
  },
  {
    decision: "request_correction",
    reason: "new_public_run_requested",
    status: "revision_requested",
    flags: { comparison_eligible: false, rerun_recommended: true, run_rejected: false },
    label: "Demander un nouveau run",
    reasonLabel: "Nouveau run public demandé",
    statusLabel: "Nouveau run demandé",
  },
  {
    decision: "reject_run",
    reason: "signed_public_receipt_rejected",
    status: "rejected_by_human",
    flags: { comparison_eligible: false, rerun_recommended: false, run_rejected: true },
    label: "Rejeter ce reçu",
    reasonLabel: "Reçu public rejeté",
    statusLabel: "Reçu rejeté",
  },
];

const REVIEW_ID = /^wsr-[A-Za-z0-9_-]{1,76}$/;
const HEX64 = /^[0-9a-fA-F]{64}$/;

export function reviewDecision(decision) {
  return REVIEW_DECISIONS.find((row) => row.decision === decision) ?? null;
}

export function reviewStatusLabel(status) {
  return REVIEW_DECISIONS.find((row) => row.status === status)?.statusLabel ?? "Décision inconnue";
}

// The reason choice: the decision's one reason, or the empty one.
export function reviewReasonEntry(decision) {
  const row = reviewDecision(decision);
  return row ? [row.reason, row.reasonLabel] : ["", "Décision invalide"];
}

export function reviewRequest(arenaResult, decision) {
  const row = reviewDecision(decision);
  return {
    schema: WORKSTACK_REVIEW_REQUEST_SCHEMA,
    arena_result: arenaResult,
    decision,
    reason_code: row ? row.reason : "",
    acknowledgements: { receipt_metrics_reviewed: true, limitations_reviewed: true, no_visual_artifact_claimed: true, no_delivery_or_winner_authorized: true },
  };
}

function holds(object, expected) {
  const o = record(object);
  return Object.entries(expected).every(([key, value]) => o[key] === value);
}

// The review when it meets the page's check against the current accepted
// receipt; else null. The digest is not recomputed here.
export function workstackReviewAccepted(review, arenaResult) {
  const r = record(review);
  const arena = record(arenaResult);
  if (!arenaResult) return null;
  const row = reviewDecision(record(r.review).decision);
  if (!row || record(r.review).reason_code !== row.reason) return null;
  if (r.schema !== WORKSTACK_REVIEW_RESULT_SCHEMA || r.contract_version !== "2026-07-14") return null;
  if (typeof r.review_id !== "string" || !REVIEW_ID.test(r.review_id)) return null;
  if (!(typeof r.recorded_at_ms === "number" && r.recorded_at_ms > 0)) return null;
  const source = record(r.source_ref);
  if (
    !holds(source, {
      schema: "kelvanor.workstack_arena_run_result.v1",
      run_id: arena.run_id,
      arena_integrity_digest: record(arena.integrity).digest,
      workstack_id: record(arena.workstack_ref).workstack_id,
      candidate_id: record(arena.candidate).id,
      submission_digest: record(arena.submission).digest,
      static_checks_passed: 7,
      browser_checks_passed: 39,
    })
  )
    return null;
  if (
    !holds(r.review, {
      scope: "signed_public_receipt_only",
      reviewer_role: "local_human_operator",
      status: row.status,
      receipt_metrics_reviewed: true,
      limitations_reviewed: true,
      artifact_visual_inspected: false,
      artifact_quality_approved: false,
    })
  )
    return null;
  const never = { delivery_authorized: false, winner_authorized: false, board_write_authorized: false, merge_authorized: false, publish_authorized: false };
  if (!holds(r.consequences, { ...row.flags, ...never })) return null;
  if (!holds(r.security, { source_result_stored: false, raw_cli_output_stored: false, screenshot_stored: false, free_text_stored: false, execution_started: false, credentials_read: false }))
    return null;
  return HEX64.test(String(record(r.integrity).digest ?? "")) ? review : null;
}

// What the panel shows: hidden, then the first matching state.
export function reviewPanelView({ native, busy, error, arenaResult, stored, accepted, decision, acknowledged }) {
  const row = reviewDecision(decision);
  const base = { hidden: false, open: false, heading: "", lines: [], flags: [] };
  const view = {
    ...base,
    recordDisabled: !native || busy || !arenaResult || !row || !acknowledged || Boolean(stored),
    copyDisabled: !accepted,
    clearDisabled: !stored || busy,
    controlsDisabled: busy || Boolean(stored),
  };
  if (!arenaResult && !stored) return { ...view, hidden: true, badge: "" };
  if (!native && record(arenaResult).test_mode !== true && record(stored).test_mode !== true) {
    return { ...view, badge: "app native requise", lines: ["La décision signée est disponible uniquement dans l'application Windows/Linux."] };
  }
  if (busy) return { ...view, badge: "signature locale", lines: ["Validation du reçu et création de la décision bornée. Aucun worker n'est relancé."] };
  if (error) return { ...view, badge: "revue refusée", heading: "Aucune décision enregistrée", lines: [error] };
  if (accepted) {
    const label = reviewStatusLabel(record(accepted.review).status);
    const comparison = record(accepted.consequences).comparison_eligible === true ? "autorisée" : "bloquée";
    return {
      ...view,
      open: true,
      badge: label.toLowerCase(),
      heading: label,
      lines: ["Portée : reçu public signé uniquement · aucune capture ou code conservé"],
      flags: [
        ["Comparaison", comparison],
        ["Livraison", "interdite"],
        ["Gagnant", "non déclaré"],
      ],
    };
  }
  return {
    ...view,
    badge: acknowledged ? "prête à signer" : "2 accusés requis",
    heading: "Décision sans effet automatique",
    lines: ["Elle qualifie seulement ce reçu pour une comparaison future, un nouveau run manuel ou un rejet."],
  };
}
