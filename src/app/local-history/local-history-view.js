// @ts-check
// The "Historique local" panel: saved diagnoses of this PC, newest first,
// drawn from the backend's list; reload one into the page, refresh it
// against the current catalogue, delete one, clear all, copy as Markdown.
// Every text taken from a record reaches the page as text only.

import { showKeptBenchmark, readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readCompatibility, readCompatibilityError, readScan, restoreDiagnosis } from "../machine/machine-slices.js";

import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { askConfirmation } from "../shell/confirm.js";
import { h, fill, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  HISTORY_SHOWN,
  historyEntryLine,
  localHistoryMarkdown as markdownOf,
  newModelTitles,
  newUpgradeTitles,
  scoreText,
  snapshotRefreshDeltaMarkdown,
  snapshotRefreshFailureText,
  snapshotVerdict,
  verdictScore,
} from "./local-history-text.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { checkCompatibility } from "../machine-panel/scan-actions.js";
import { forgetChatAnswer } from "../chat/chat-result.js";
import { clearNote } from "../local-exports/memory-note-state.js";
import { fillNoteForExport } from "../local-exports/memory-view.js";
import { lastVaultPath } from "../local-exports/vault-path.js";
import { forgetAccountSteps } from "../readiness/readiness-proof.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("local-history/local-history-view", ["forgetSyncedMachine"]);
const above = handIns.use;
export const provideLocalHistoryViewNeighbours = handIns.provide;

// The saved diagnoses as the backend last listed them.
let localSnapshots = [];

function showList(kind, ...children) {
  const list = els.historyList;
  fill(list, ...children);
  setEmpty(list, kind === "empty");
}

function entry(record) {
  const id = String(record?.id ?? "");
  return h(
    "div",
    { class: "item" },
    h("strong", {}, record?.scan?.name || "Machine IA locale"),
    h("span", {}, historyEntryLine(record)),
    h(
      "div",
      { class: "row-actions" },
      h("button", { type: "button", "data-restore-snapshot": id }, "Recharger"),
      h("button", { type: "button", "data-refresh-snapshot": id }, "Actualiser catalogue"),
      h("button", { type: "button", "data-delete-snapshot": id }, "Supprimer"),
    ),
  );
}

export function renderHistory(list) {
  localSnapshots = Array.isArray(list) ? list : [];
  setDisabled(els.copyHistoryBtn, localSnapshots.length === 0);
  if (localSnapshots.length === 0) {
    showList("empty", "Aucun diagnostic sauvegardé.");
    return;
  }
  showList("content", localSnapshots.slice(0, HISTORY_SHOWN).map(entry));
}

export async function loadHistory() {
  try {
    renderHistory(await backend.call("list_local_snapshots", {}));
  } catch (error) {
    showList("empty", errorText(error));
  }
}

export async function saveLocalSnapshot() {
  const scan = readScan();
  if (!scan) return;
  setStatus("Sauvegarde locale...");
  try {
    const record = await backend.call("save_local_snapshot", {
      scan,
      compatibility: readCompatibility() ?? null,
      benchmark: readCurrentBenchmark() ?? null,
    });
    setStatus(`Diagnostic sauvegardé: ${record?.id ?? ""}`, "ok");
    await loadHistory();
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

export async function deleteLocalHistoryItem(id) {
  if (!id) return;
  if (!askConfirmation("Supprimer ce diagnostic de l'historique local ?")) return;
  setStatus("Suppression historique local...");
  try {
    renderHistory(await backend.call("delete_local_snapshot", { snapshotId: id }));
    setStatus("Diagnostic local supprime", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

export async function clearLocalHistory() {
  if (!askConfirmation("Vider tout l'historique local Kelvanor sur cette machine ?")) return;
  setStatus("Vidage historique local...");
  try {
    renderHistory(await backend.call("clear_local_snapshots", {}));
    setStatus("Historique local vide", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

function findSnapshot(id) {
  return localSnapshots.find((record) => record?.id === id) ?? null;
}

function resetDecisionPack() {
  setText(els.decisionPackState, "non genere");
  fill(els.decisionPackBox, "Relance un diagnostic pour reconstruire le pack decision.");
  for (const id of ["copyDecisionPackBtn", "copyShoppingListBtn", "saveDecisionPackBtn"]) setDisabled(els[id], true);
}

export function restoreLocalSnapshot(id) {
  const record = findSnapshot(id);
  if (!record) {
    setStatus("Snapshot local introuvable", "bad");
    return;
  }
  restoreDiagnosis(record.scan, record.compatibility);
  showKeptBenchmark(record.benchmark ?? null);
  clearNote();
  // What belonged to the account does not belong to an old diagnosis.
  above.forgetSyncedMachine();
  forgetAccountSteps();
  // Each drawing below may change what the next one reads: read at the time.
  if (readScan()) renderScan(readScan());
  if (readCompatibility()) {
    renderCompatibility(readCompatibility());
  } else {
    renderCompatibility({ compatibility: {} });
    resetDecisionPack();
  }
  if (!readCurrentBenchmark()) fill(els.benchmarkResult, "Aucun benchmark dans ce snapshot.");
  // The arena, the connector and the field panels follow the scan, the
  // verdict and the benchmark.
  forgetChatAnswer();
  fill(els.chatResult, "Snapshot rechargé. Pose une question pour interroger un modèle local.");
  for (const id of ["chatCopyBtn", "chatMemoryBtn", "copyBtn", "downloadBtn", "shareReportBtn"]) setDisabled(els[id], true);
  setDisabled(els.vaultBtn, !readScan());
  setDisabled(els.openVaultBtn, !lastVaultPath());
  setText(els.syncState, "snapshot local");
  fill(els.syncResult, "Snapshot rechargé localement. Vous pouvez resynchroniser le PC pour recréer une machine compte.");
  setStatus("Snapshot local rechargé", "ok");
}

export function renderSnapshotRefreshDelta(record, previous, current) {
  const markdown = snapshotRefreshDeltaMarkdown(record, previous, current);
  fillNoteForExport(markdown);
  const models = newModelTitles(previous, current);
  const upgrades = newUpgradeTitles(previous, current);
  fill(
    els.syncResult,
    h("p", {}, "Catalogue actualisé pour ", h("strong", {}, record?.scan?.name || "Machine IA locale")),
    h("p", {}, `Score: ${scoreText(verdictScore(previous))} -> ${scoreText(verdictScore(current))}`),
    h("p", {}, `Nouveaux modèles: ${models.join(", ") || "aucun changement compatible"}`),
    h("p", {}, `Nouveaux upgrades: ${upgrades.join(", ") || "aucun changement prioritaire"}`),
  );
  setEmpty(els.syncResult, false);
}

export async function refreshSnapshotCompatibility(id) {
  const record = findSnapshot(id);
  if (!record || !record.scan) {
    setStatus("Snapshot local introuvable ou sans scan", "bad");
    return;
  }
  const previous = snapshotVerdict(record);
  restoreLocalSnapshot(id);
  setStatus("Actualisation avec le catalogue Kelvanor actuel...");
  // A failed check leaves an empty verdict behind: comparing or saving it
  // would store a snapshot without a verdict and call that a refresh.
  if (!(await checkCompatibility())) {
    const failure = snapshotRefreshFailureText(readCompatibilityError());
    fill(els.syncResult, h("p", {}, failure));
    setEmpty(els.syncResult, false);
    setStatus(failure, "bad");
    return;
  }
  const compatibility = readCompatibility();
  if (!compatibility) return;
  renderSnapshotRefreshDelta(record, previous, snapshotVerdict({ compatibility }));
  await saveLocalSnapshot();
  setStatus("Snapshot actualisé avec le catalogue actuel", "ok");
}

export function localHistoryMarkdown(list = localSnapshots) {
  return markdownOf(list);
}

export function copyLocalHistory() {
  if (!localSnapshots.length) {
    setStatus("Aucun historique local à copier", "warn");
    return false;
  }
  return copyText(localHistoryMarkdown(), "Historique local copié en Markdown");
}
