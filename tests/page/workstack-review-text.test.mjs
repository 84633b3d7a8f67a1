// The human review panel's page rules, read on a review the backend recorded
// for the receipt it sealed (desktop/tests/fixtures/workstack_arena).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { reviewPanelView, reviewReasonEntry, reviewRequest, reviewStatusLabel, workstackReviewAccepted } from "../../src/app/workstack/review-text.js";

const fixture = (path) => JSON.parse(readFileSync(new URL(`../../desktop/tests/fixtures/${path}`, import.meta.url), "utf8"));
const RECEIPT = fixture("workstack_arena/receipt.json");
const REVIEW = fixture("workstack_arena/human-review.json");
const clone = (value) => JSON.parse(JSON.stringify(value));

describe("the page's check of a recorded review", () => {
  test("the backend's review of the receipt is accepted", () => {
    assert.equal(workstackReviewAccepted(REVIEW, RECEIPT), REVIEW);
    assert.equal(workstackReviewAccepted(REVIEW, null), null);
  });

  const rows = [
    ["another receipt's run", (r) => (r.source_ref.run_id = "wsa-other")],
    ["delivery authorised", (r) => (r.consequences.delivery_authorized = true)],
    ["status of another decision", (r) => (r.review.status = "rejected_by_human")],
    ["a dot in the review id", (r) => (r.review_id = "wsr-a.b")],
    ["recorded at 0", (r) => (r.recorded_at_ms = 0)],
    ["six static checks", (r) => (r.source_ref.static_checks_passed = 6)],
    ["unknown decision", (r) => (r.review.decision = "approve")],
    ["short digest", (r) => (r.integrity.digest = "abc")],
  ];
  for (const [name, change] of rows) {
    test(`refused: ${name}`, () => {
      const changed = clone(REVIEW);
      change(changed);
      assert.equal(workstackReviewAccepted(changed, RECEIPT), null);
    });
  }
});

describe("decision, request and panel states", () => {
  test("each decision has its one reason; anything else has none", () => {
    assert.deepEqual(reviewReasonEntry("reject_run"), ["signed_public_receipt_rejected", "Reçu public rejeté"]);
    assert.deepEqual(reviewReasonEntry("reject_run "), ["", "Décision invalide"]);
    const request = reviewRequest(RECEIPT, "request_correction");
    assert.equal(request.reason_code, "new_public_run_requested");
    assert.equal(Object.values(request.acknowledgements).filter((v) => v === true).length, 4);
    assert.equal(reviewStatusLabel("other"), "Décision inconnue");
  });

  test("hidden without a receipt, then the first matching state", () => {
    const base = { native: true, busy: false, error: "", arenaResult: RECEIPT, stored: null, accepted: null, decision: "accept_for_future_comparison", acknowledged: false };
    assert.equal(reviewPanelView({ ...base, arenaResult: null }).hidden, true);
    assert.equal(reviewPanelView({ ...base, native: false }).badge, "app native requise");
    assert.equal(reviewPanelView({ ...base, busy: true }).badge, "signature locale");
    assert.equal(reviewPanelView({ ...base, error: "Decision de revue humaine inconnue." }).badge, "revue refusée");
    const waiting = reviewPanelView(base);
    assert.equal(waiting.badge, "2 accusés requis");
    assert.equal(waiting.recordDisabled, true);
    const ready = reviewPanelView({ ...base, acknowledged: true });
    assert.equal(ready.badge, "prête à signer");
    assert.equal(ready.recordDisabled, false);
    const recorded = reviewPanelView({ ...base, acknowledged: true, stored: REVIEW, accepted: REVIEW });
    assert.equal(recorded.badge, "accepté pour comparaison");
    assert.deepEqual(recorded.flags[0], ["Comparaison", "autorisée"]);
    assert.equal(recorded.recordDisabled, true);
    assert.equal(recorded.copyDisabled, false);
  });
});
