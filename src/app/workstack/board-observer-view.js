// @ts-check
// The "Lire un board" panel: one read-only observation of a Planka board at
// a time, its snapshot summarised with a "Préparer" button per ready card.
// The result lives in page memory only; the key field is emptied after
// every observation and nothing of the panel is stored. Texts from the
// board go in as text, never as markup.
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";

import { pageStore } from "../page-store.js";
import { clearWorkstackComposer } from "./composer-view.js";
import {
  BOARD_FIELDS_REQUIRED,
  acceptBoardObserverResult,
  boardObservedStatus,
  boardObserverButtons,
  boardObserverPanelView,
  boardObserverRequest,
  boardSnapshotCopyText,
} from "./board-observer-text.js";
import { watchBoardObserver } from "./workstack-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("workstack/board-observer-view", ["cannedBoardObserverResult"]);
const above = handIns.use;
export const provideBoardObserverViewNeighbours = handIns.provide;

// The panel's run flag and last failure: page memory only, never stored.
const panelStatus = { busy: false, error: "" };

/**
 * The panel's own record of both, which tests read and set.
 * @returns {{ busy: boolean, error: string }}
 */
export function boardObserverPanelStatus() {
  return panelStatus;
}

const observation = pageStore.writer("boardObserver");

const fieldValues = () => ({
  url: els.boardObserverUrl?.value,
  boardId: els.boardObserverBoardId?.value,
  apiKey: els.boardObserverApiKey?.value,
});

function summaryNodes(summary) {
  return [
    h("div", { class: "board-observer-head" }, h("strong", {}, summary.title), h("small", {}, summary.origin)),
    h(
      "div",
      { class: "board-observer-figures" },
      summary.figures.map(([caption, value]) => h("div", {}, h("span", {}, caption), h("strong", {}, String(value)))),
    ),
    summary.noReadyCard
      ? h("p", { class: "board-observer-none" }, summary.noReadyCard)
      : summary.cards.map((card) =>
          h(
            "div",
            { class: "board-observer-card" },
            h("strong", {}, card.name),
            h("code", {}, card.sourceKey),
            h("span", {}, card.contract),
            h("button", { type: "button", "data-compose-board-card": card.sourceKey }, "Préparer"),
          ),
        ),
    summary.warnings ? h("p", { class: "board-observer-warnings" }, summary.warnings) : null,
  ];
}

// The buttons follow the fields, which is all a keystroke changes.
function renderBoardObserverButtons() {
  const buttons = boardObserverButtons({ hasInvoke: !backend.isDemo, busy: panelStatus.busy, fields: fieldValues(), result: observation.get(), error: panelStatus.error });
  setDisabled(els.observeBoardBtn, !buttons.observe);
  setDisabled(els.copyBoardSnapshotBtn, !buttons.copy);
  setDisabled(els.clearBoardObserverBtn, !buttons.clear);
}

export function renderBoardObserverPanel() {
  const hasInvoke = !backend.isDemo;
  const busy = panelStatus.busy;
  const result = observation.get();
  const error = panelStatus.error;
  renderBoardObserverButtons();
  const view = boardObserverPanelView({ hasInvoke, busy, error, result });
  setText(els.boardObserverState, view.state);
  const box = els.boardObserverBox;
  if (!box) return;
  setEmpty(box, view.kind !== "snapshot" && view.kind !== "error");
  if (view.kind === "snapshot") fill(box, ...summaryNodes(view.summary));
  else if (view.kind === "error") fill(box, h("strong", {}, view.title), h("span", {}, view.text));
  else fill(box, view.text);
}

export async function observePlankaBoard() {
  if (backend.isDemo || panelStatus.busy) return;
  const request = boardObserverRequest(fieldValues());
  if (!request) {
    setStatus(BOARD_FIELDS_REQUIRED, "warn");
    return;
  }
  panelStatus.busy = true;
  panelStatus.error = "";
  // The composer's card came from the previous snapshot.
  clearWorkstackComposer(true);
  observation.set(null);
  setStatus("Lecture du board Planka en cours...", "");
  try {
    const answer = await backend.call("observe_planka_board", { request });
    const result = acceptBoardObserverResult(answer);
    panelStatus.busy = false;
    observation.set(result);
    setStatus(boardObservedStatus(result), "ok");
  } catch (error) {
    const text = error instanceof Error ? `Error: ${errorText(error)}` : errorText(error);
    panelStatus.error = text || "Lecture impossible";
    setStatus(`Board Observer : ${panelStatus.error}`, "bad");
  } finally {
    panelStatus.busy = false;
    // Every observation needs the key typed again.
    if (els.boardObserverApiKey) els.boardObserverApiKey.value = "";
    renderBoardObserverPanel();
  }
}

// Typing in a field drops the failure and lets the buttons follow the
// fields. Only the first key after a failure redraws the panel (the failure
// goes); the others touch the buttons alone, so the snapshot shown is never
// rebuilt under the keys.
export function resetBoardObserverError() {
  if (!panelStatus.error) {
    renderBoardObserverButtons();
    return;
  }
  panelStatus.error = "";
  renderBoardObserverPanel();
}

export async function copyBoardObserverSnapshot() {
  if (!observation.get()) return;
  await copyText(boardSnapshotCopyText(observation.get()), "Snapshot du board copié, sans clé API ni description brute", {
    refused: "Copie du snapshot impossible",
  });
}

export function clearBoardObserver() {
  panelStatus.error = "";
  for (const field of [els.boardObserverUrl, els.boardObserverBoardId, els.boardObserverApiKey]) {
    if (field) field.value = "";
  }
  clearWorkstackComposer(true);
  observation.set(null);
  renderBoardObserverPanel();
  setStatus("Board Observer effacé", "ok");
}

// An observation kept from before a restart comes back when it still passes
// the panel's own check (which throws otherwise); the key field stays empty.
export function resumeBoardObservation(result) {
  const accepted = acceptBoardObserverResult(result);
  panelStatus.error = "";
  observation.set(accepted);
}

// The hook's canned state: the canned board in the panel, the key field
// empty, the composer cleared.
export function applyBoardObserverState() {
  clearWorkstackComposer(true);
  panelStatus.error = "";
  if (els.boardObserverUrl) els.boardObserverUrl.value = "https://planka.exemple.fr/";
  if (els.boardObserverBoardId) els.boardObserverBoardId.value = "board-demo";
  if (els.boardObserverApiKey) els.boardObserverApiKey.value = "";
  observation.set(above.cannedBoardObserverResult());
  renderBoardObserverPanel();
  return { result: observation.get(), panel: els.boardObserverBox?.textContent ?? "", apiKeyValue: els.boardObserverApiKey?.value ?? "" };
}

watchBoardObserver(renderBoardObserverPanel);
