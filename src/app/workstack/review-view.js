// @ts-check
// The human review panel inside the Workstack Arena panel: one bounded
// decision about the accepted receipt, recorded by the backend and kept in
// the store's workstackHumanReview slice (memory only) while it meets the
// page's check against that receipt.
import { recordEvidenceStep } from "../evidence/ledger-view.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { WORKSTACK_ARENA_INPUTS, workstackArenaResult } from "./arena-view.js";
import { REVIEW_DECISIONS, reviewPanelView, reviewReasonEntry, reviewRequest, reviewStatusLabel, workstackReviewAccepted } from "./review-text.js";

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function workstackReviewPanelStatus() {
  return panelStatus;
}

const reviewSlice = pageStore.writer("workstackHumanReview");

function chosenDecision() {
  const select = els.workstackReviewDecision;
  if (select && select.options.length !== REVIEW_DECISIONS.length) {
    options(
      select,
      REVIEW_DECISIONS.map((row) => [row.decision, row.label]),
      "accept_for_future_comparison",
    );
  }
  return select?.value ?? "accept_for_future_comparison";
}

function acknowledged() {
  return els.workstackReviewReceiptAck?.checked === true && els.workstackReviewLimitsAck?.checked === true;
}

// The always-disabled reason choice follows the decision.
export function syncWorkstackReviewReasonControl() {
  const select = els.workstackReviewReason;
  if (!select) return;
  const [reason, label] = reviewReasonEntry(chosenDecision());
  options(select, [[reason, label]], reason);
  select.disabled = true;
}

export function workstackHumanReviewResult(review = reviewSlice.get()) {
  return workstackReviewAccepted(review, workstackArenaResult());
}

// Holds a review the automation hook made up, as an accepted record would.
export function adoptCannedWorkstackHumanReview(review) {
  panelStatus.error = "";
  reviewSlice.set(review);
}

// A change of decision makes the last failure stale.
export function clearWorkstackReviewError() {
  panelStatus.error = "";
}

export function renderWorkstackHumanReviewPanel() {
  const arenaResult = workstackArenaResult();
  const stored = reviewSlice.get();
  const accepted = workstackReviewAccepted(stored, arenaResult);
  syncWorkstackReviewReasonControl();
  const view = reviewPanelView({
    native: !backend.isDemo,
    busy: panelStatus.busy,
    error: panelStatus.error,
    arenaResult,
    stored,
    accepted,
    decision: chosenDecision(),
    acknowledged: acknowledged(),
  });
  const panel = els.workstackReviewPanel;
  if (panel) {
    panel.hidden = view.hidden;
    if (view.open) panel.open = true;
  }
  setText(els.workstackReviewState, view.badge);
  const box = els.workstackReviewBox;
  if (box) {
    setEmpty(box, false);
    fill(
      box,
      view.heading ? h("strong", {}, view.heading) : null,
      view.lines.map((line) => h("span", {}, line)),
      view.flags.map(([caption, value]) => h("span", { class: "workstack-review-flag" }, `${caption} : ${value}`)),
    );
  }
  for (const control of [els.workstackReviewDecision, els.workstackReviewReceiptAck, els.workstackReviewLimitsAck]) setDisabled(control, view.controlsDisabled);
  setDisabled(els.recordWorkstackReviewBtn, view.recordDisabled);
  setDisabled(els.copyWorkstackReviewBtn, view.copyDisabled);
  setDisabled(els.clearWorkstackReviewBtn, view.clearDisabled);
}

// Drops the review and its error; the decision and the boxes start over. A
// clear asked for by the user says so.
export function clearWorkstackHumanReview(silent = false) {
  reviewSlice.set(null);
  panelStatus.error = "";
  if (els.workstackReviewDecision) els.workstackReviewDecision.value = "accept_for_future_comparison";
  for (const box of [els.workstackReviewReceiptAck, els.workstackReviewLimitsAck]) if (box) box.checked = false;
  if (!silent) setStatus("Revue humaine effacée", "ok");
  renderWorkstackHumanReviewPanel();
}

export async function recordWorkstackHumanReview() {
  const arenaResult = workstackArenaResult();
  const decision = chosenDecision();
  if (backend.isDemo || panelStatus.busy || !arenaResult || !reviewReasonEntry(decision)[0] || !acknowledged() || reviewSlice.get()) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  reviewSlice.set(null);
  renderWorkstackHumanReviewPanel();
  try {
    const reply = await backend.call("record_workstack_human_review", { request: reviewRequest(arenaResult, decision) });
    if (!workstackReviewAccepted(reply, arenaResult)) throw new Error("décision native de revue non conforme");
    reviewSlice.set(reply);
    const recorded = await recordEvidenceStep("workstack_human_review_recorded");
    const decided = `Revue humaine : ${reviewStatusLabel(reply.review.status)}`;
    setStatus(recorded ? `${decided} · ${recorded}` : decided, "ok");
  } catch (error) {
    const text = errorText(error) || "Revue humaine impossible";
    panelStatus.error = text;
    setStatus(`Revue humaine : ${text}`, "error");
  } finally {
    panelStatus.busy = false;
    renderWorkstackHumanReviewPanel();
  }
}

export async function copyWorkstackHumanReview() {
  const accepted = workstackHumanReviewResult();
  if (!accepted) return;
  await copyText(`${JSON.stringify(accepted, null, 2)}\n`, "Décision humaine copiée", { refused: "Copie de la décision impossible", tone: "error" });
}

// A review is of one pilot receipt: a new receipt, or none, ends it (the
// decision and the boxes start over, silently).
const arenaReceipt = pageStore.slice("workstackArena");
let reviewedReceipt = arenaReceipt.get();
function dropReviewOfOldReceipt() {
  if (arenaReceipt.get() === reviewedReceipt) return;
  reviewedReceipt = arenaReceipt.get();
  clearWorkstackHumanReview(true);
}
arenaReceipt.subscribe(dropReviewOfOldReceipt);
// The panel reads the receipt through the arena's own check.
for (const name of [...WORKSTACK_ARENA_INPUTS, "workstackHumanReview"]) pageStore.slice(name).subscribe(renderWorkstackHumanReviewPanel);
