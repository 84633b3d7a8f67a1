// @ts-check
// The "Composer le plan" panel: a card handed over by the board observer,
// a priority and an optional local context become one plan through the
// native composer. The plan lives in page memory only, where the router, the
// experiment, the arena and the ledger read it. The context field is emptied
// when a card is chosen, after every compile and on clear: its text goes to
// the composer once and comes back only as a digest inside the plan.
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { revealWorkspacePanel } from "../shell/navigation.js";
import { setStatus } from "../shell/status.js";
import { pageStore } from "../page-store.js";
import {
  acceptCompileResult,
  cardPreparedStatus,
  compileRequest,
  compiledStatus,
  composerButtons,
  composerPanelView,
  findSnapshotCard,
  selectedCardView,
  workstackJsonText,
  workstackMarkdown as markdownOf,
} from "./composer-text.js";
import { readBoardObserver, watchWorkstackComposer } from "./workstack-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("workstack/composer-view", ["cannedWorkstackCompileResult"]);
const above = handIns.use;
export const provideComposerViewNeighbours = handIns.provide;

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function workstackComposerPanelStatus() {
  return panelStatus;
}

const selectedCard = pageStore.writer("workstackSelectedCard");
const compiled = pageStore.writer("workstackComposer");

function emptyContext() {
  if (els.workstackLocalContext) els.workstackLocalContext.value = "";
}

function planNodes(summary) {
  return [
    h("div", { class: "workstack-plan-head" }, h("strong", {}, summary.id), h("span", {}, summary.scope), h("small", {}, summary.digest)),
    h("p", { class: summary.blocked ? "workstack-plan-blockers is-blocked" : "workstack-plan-blockers" }, summary.blockers),
    h(
      "ol",
      { class: "workstack-plan-stages" },
      summary.stages.map((stage) => h("li", {}, h("strong", {}, stage.role), h("span", {}, stage.action), h("small", {}, stage.status))),
    ),
  ];
}

export function renderWorkstackComposerPanel() {
  const hasInvoke = !backend.isDemo;
  const busy = panelStatus.busy;
  const error = panelStatus.error;
  const card = selectedCard.get();
  const result = compiled.get();
  const buttons = composerButtons({ hasInvoke, busy, card, result, error });
  setDisabled(els.compileWorkstackBtn, !buttons.compile);
  setDisabled(els.copyWorkstackJsonBtn, !buttons.copy);
  setDisabled(els.copyWorkstackMarkdownBtn, !buttons.copy);
  setDisabled(els.clearWorkstackBtn, !buttons.clear);

  const slot = selectedCardView(card);
  setEmpty(els.workstackSelectedCard, slot.empty);
  if (slot.empty) fill(els.workstackSelectedCard, slot.text);
  else fill(els.workstackSelectedCard, h("strong", {}, slot.name), h("small", {}, slot.detail));

  const view = composerPanelView({ hasInvoke, busy, error, card, result });
  setText(els.workstackComposerState, view.state);
  const box = els.workstackComposerBox;
  if (!box) return;
  setEmpty(box, view.kind !== "plan" && view.kind !== "error");
  if (view.kind === "plan") fill(box, ...planNodes(view.summary));
  else if (view.kind === "error") fill(box, h("strong", {}, view.title), h("span", {}, view.text));
  else fill(box, view.text);
}

// Drops the plan; the routing built on it follows the plan's slice.
function dropPlan() {
  panelStatus.error = "";
  compiled.set(null);
}

// Any input in the priority or the context makes the plan stale.
export function resetWorkstackComposer() {
  dropPlan();
  renderWorkstackComposerPanel();
}

export function selectWorkstackCard(sourceKey) {
  const card = findSnapshotCard(readBoardObserver(), sourceKey);
  if (!card) {
    setStatus("Carte du board introuvable", "warn");
    return;
  }
  emptyContext();
  pageStore.batch(() => {
    dropPlan();
    selectedCard.set(card);
  });
  revealWorkspacePanel("workflows", els.workstackComposerBox);
  setStatus(cardPreparedStatus(card), "ok");
}

export async function compileSelectedWorkstack() {
  if (backend.isDemo || panelStatus.busy || !selectedCard.get()) return;
  const context = els.workstackLocalContext?.value ?? "";
  panelStatus.busy = true;
  dropPlan();
  renderWorkstackComposerPanel();
  setStatus("Compilation du plan Workstack...", "");
  try {
    const answer = await backend.call("compile_work_card", {
      request: compileRequest(selectedCard.get(), context, els.workstackPriority?.value),
    });
    const result = acceptCompileResult(answer);
    panelStatus.busy = false;
    compiled.set(result);
    const [text, tone] = compiledStatus(result);
    setStatus(text, tone);
  } catch (error) {
    panelStatus.error = errorText(error) || "Compilation impossible";
    setStatus(`Workstack Composer : ${panelStatus.error}`, "bad");
  } finally {
    panelStatus.busy = false;
    emptyContext();
    renderWorkstackComposerPanel();
  }
}

export function workstackMarkdown() {
  return markdownOf(compiled.get());
}

// The plan the later panels and the ledger take, or null.
export function workstackCompiledPlan() {
  return compiled.get()?.plan ?? null;
}

export async function copyWorkstackJson() {
  if (!compiled.get()) return;
  await copyText(workstackJsonText(compiled.get()), "Plan Workstack copié, sans contexte brut", { refused: "Copie Workstack impossible" });
}

export async function copyWorkstackSummary() {
  if (!compiled.get()) return;
  await copyText(`${workstackMarkdown()}\n`, "Résumé Workstack copié", { refused: "Copie du résumé impossible" });
}

export function clearWorkstackComposer(silent = false) {
  emptyContext();
  if (els.workstackPriority) els.workstackPriority.value = "balanced";
  pageStore.batch(() => {
    dropPlan();
    selectedCard.set(null);
  });
  renderWorkstackComposerPanel();
  if (!silent) setStatus("Workstack Composer effacé", "ok");
}

// The card chosen and the plan compiled from it, as kept across a restart.
export function keptWorkstackPlan() {
  const result = compiled.get();
  const card = selectedCard.get();
  return result && card ? { source_key: card.source_key, result } : null;
}

// A plan kept from before a restart comes back with its card when it still
// passes the panel's own check (which throws otherwise) and its card is on
// the board observed.
/** @param {{ source_key?: unknown, result?: any }} kept */
export function resumeWorkstackPlan(kept) {
  const result = acceptCompileResult(kept?.result);
  const card = findSnapshotCard(readBoardObserver(), kept?.source_key);
  if (!card) throw new Error("carte absente du board observé");
  panelStatus.error = "";
  pageStore.batch(() => {
    selectedCard.set(card);
    compiled.set(result);
  });
}

// The hook's canned state: the canned board's first card chosen and its
// canned plan in the panel. It builds on the board's state through the hook
// object it was called on.
export function applyWorkstackComposerState() {
  this.applyBoardObserverState();
  panelStatus.error = "";
  emptyContext();
  pageStore.batch(() => {
    selectedCard.set(findSnapshotCard(readBoardObserver(), "planka:card-ready-1"));
    compiled.set(above.cannedWorkstackCompileResult());
  });
  return { result: compiled.get(), panel: els.workstackComposerBox?.textContent ?? "", contextValue: els.workstackLocalContext?.value ?? "" };
}

pageStore.slice("workstackSelectedCard").subscribe(renderWorkstackComposerPanel);
watchWorkstackComposer(renderWorkstackComposerPanel);
