// @ts-check
// The evidence ledger panel: pick a step another view produced, record it
// through the backend, and read, check, copy, download or reset the local
// ledger. The page never builds an entry; it only checks what it is given,
// and holds a ledger only once its own chain check agrees with the backend.

import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { errorText } from "../shell/error-text.js";
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import { checkEvidenceLedgerContract } from "./ledger-chain.js";
import { evidenceSourceDocument } from "./ledger-sources.js";
import {
  CONFIRM_RESET_TEXT,
  EVIDENCE_APPEND_REQUEST_SCHEMA,
  EVIDENCE_APPEND_RESULT_SCHEMA,
  EVIDENCE_LEDGER_SCHEMA,
  PICKER_EVENT_TYPES,
  chooseEvidenceSource,
  evidenceAvailableTypes as availableTypesFor,
  evidenceButtonStates,
  evidenceDownloadName,
  evidenceEntryRows,
  evidenceEventLabel,
  evidenceLedgerJsonText,
  evidenceLedgerMarkdown as markdownFor,
  evidencePanelView,
  evidenceSummaryLines,
  ledgerEntries,
  ledgerChainValid,
} from "./ledger-text.js";
import { pageStore } from "../page-store.js";
import { watchEvidenceLedger } from "./evidence-ledger.js";
import { handedIn } from "../shell/handed-in.js";

// The proof's export receipt, which a cleared ledger no longer backs, is
// dropped through a name handed in where the page is composed.
const handIns = handedIn("evidence/ledger-view", ["dropProofExportReceipt"]);
const above = handIns.use;
export const provideLedgerViewNeighbours = handIns.provide;

// A ledger command is going on, and the last failure the panel shows.
let evidenceLedgerBusy = false;
let evidenceLedgerError = "";

const ledgerSlice = pageStore.writer("evidenceLedger");

// The readers of the steps' documents belong to views that record their
// steps through this panel, so they are handed in at composition.
/** @type {import("./ledger-sources.js").EvidenceSourceContext} */
const sourceContext = { readers: {} };

/** @param {import("./ledger-sources.js").EvidenceReaders} readers */
export function useEvidenceReaders(readers) {
  sourceContext.readers = { ...readers };
}

function sourceOf(type) {
  try {
    return evidenceSourceDocument(type, sourceContext);
  } catch (error) {
    // A broken neighbouring view must not take the ledger panel down with it.
    console.error(error);
    return null;
  }
}

const hasSource = (type) => sourceOf(type) !== null;

export function evidenceAvailableTypes() {
  return availableTypesFor(hasSource);
}

function ensurePickerOptions(picker) {
  if (picker.options.length === PICKER_EVENT_TYPES.length) return;
  picker.replaceChildren(
    ...PICKER_EVENT_TYPES.map((type) => {
      const option = document.createElement("option");
      option.value = type;
      option.textContent = evidenceEventLabel(type);
      return option;
    }),
  );
}

// Disables the options without a source and settles the choice; answers the
// chosen type when it has a source, else "".
export function syncEvidenceSourceControl() {
  const picker = els.evidenceLedgerSource;
  if (!picker) return "";
  ensurePickerOptions(picker);
  for (const option of picker.options) option.disabled = !hasSource(option.value);
  const { selected, ready } = chooseEvidenceSource(picker.value, hasSource);
  picker.value = selected;
  return ready;
}

// Other views point the picker at the step they have just produced.
export function selectEvidenceSource(type) {
  const picker = els.evidenceLedgerSource;
  if (!picker || !PICKER_EVENT_TYPES.includes(type)) return;
  ensurePickerOptions(picker);
  picker.value = type;
}

function line(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  element.textContent = text;
  return element;
}

function drawLedger(box, ledger) {
  const [title, count, head] = evidenceSummaryLines(ledger);
  const summary = document.createElement("div");
  summary.className = "evidence-ledger-summary";
  summary.append(line("strong", "", title), line("span", "", count), line("span", "", head));
  const list = document.createElement("ol");
  list.className = "evidence-ledger-list";
  for (const row of evidenceEntryRows(ledger)) {
    const item = document.createElement("li");
    item.className = "evidence-ledger-entry";
    item.append(line("strong", "", row.title), line("span", "", row.meta), line("code", "", row.digest));
    list.append(item);
  }
  box.className = "evidence-ledger-box";
  box.replaceChildren(summary, list);
}

// The owners of the steps' documents tell the panel when one changes, so
// it redraws whatever view recorded the step.
/** @param {Array<(view: import("../shell/store.js").View) => unknown>} watchers */
export function followEvidenceSources(watchers) {
  for (const watch of watchers) watch(renderEvidenceLedgerPanel);
}

export function renderEvidenceLedgerPanel() {
  const ready = syncEvidenceSourceControl();
  const moment = {
    hasInvoke: !backend.isDemo,
    busy: evidenceLedgerBusy,
    error: evidenceLedgerError,
    ledger: ledgerSlice.get(),
    ready,
  };
  for (const [id, disabled] of Object.entries(evidenceButtonStates(moment))) {
    if (els[id]) els[id].disabled = disabled;
  }
  const view = evidencePanelView(moment);
  if (els.evidenceLedgerState) els.evidenceLedgerState.textContent = view.state;
  const box = els.evidenceLedgerBox;
  if (box) {
    if (view.box.kind === "ledger") {
      drawLedger(box, ledgerSlice.get());
    } else {
      box.className = "evidence-ledger-box empty";
      if (view.box.kind === "error") box.replaceChildren(line("strong", "", view.box.title), line("p", "", view.box.text));
      else box.replaceChildren(line("p", "", view.box.text));
    }
  }
}

// "" when the page accepts `ledger`, else the text to hold: the flow's own
// word for an answer of the wrong shape, or it with the chain's first fault.
async function refusal(ledger, shapeText) {
  if (ledger?.schema !== EVIDENCE_LEDGER_SCHEMA || !ledgerChainValid(ledger)) return shapeText;
  const fault = await checkEvidenceLedgerContract(ledger);
  return fault ? `${shapeText} : ${fault}` : "";
}

function begin() {
  evidenceLedgerBusy = true;
  evidenceLedgerError = "";
  renderEvidenceLedgerPanel();
}

function end() {
  evidenceLedgerBusy = false;
  renderEvidenceLedgerPanel();
}

export async function loadEvidenceLedger(silent = false) {
  if (backend.isDemo || evidenceLedgerBusy) return;
  evidenceLedgerBusy = true;
  evidenceLedgerError = "";
  if (!silent) setStatus("Vérification Evidence Ledger...");
  renderEvidenceLedgerPanel();
  try {
    const ledger = await backend.call("get_evidence_ledger");
    const refused = await refusal(ledger, "chaîne locale non conforme");
    if (refused) throw new Error(refused);
    ledgerSlice.set(ledger);
    if (!silent) setStatus(`Evidence Ledger vérifié : ${ledgerEntries(ledger).length} preuve(s)`, "ok");
  } catch (error) {
    ledgerSlice.set(null);
    evidenceLedgerError = errorText(error) || "Journal local illisible";
    if (!silent) setStatus(`Evidence Ledger : ${evidenceLedgerError}`, "error");
  } finally {
    end();
  }
}

// A ledger the backend read for another command (the proof export signs the
// one it read): kept when it passes the same checks as a loaded one, so the
// panel shows what was signed. Answers whether it was kept.
export async function adoptEvidenceLedger(ledger) {
  if (await refusal(ledger, "chaîne locale non conforme")) return false;
  ledgerSlice.set(ledger);
  renderEvidenceLedgerPanel();
  return true;
}

// Appends the source of `type` through the backend's checks; answers
// whether it was appended (false: already there) or throws the refusal,
// which the panel holds.
async function appendEvidence(type, source) {
  begin();
  try {
    const request = { schema: EVIDENCE_APPEND_REQUEST_SCHEMA, event_type: type, source_document: source };
    const answer = await backend.call("append_evidence_entry", { request });
    const shapeText = "réponse native Evidence Ledger incomplète";
    if (answer?.schema !== EVIDENCE_APPEND_RESULT_SCHEMA) throw new Error(shapeText);
    const refused = await refusal(answer.ledger, shapeText);
    if (refused) throw new Error(refused);
    ledgerSlice.set(answer.ledger);
    return answer.appended === true;
  } catch (error) {
    evidenceLedgerError = errorText(error) || "Ajout impossible";
    throw new Error(evidenceLedgerError);
  } finally {
    end();
  }
}

export async function appendSelectedEvidence() {
  if (backend.isDemo || evidenceLedgerBusy) return;
  const type = syncEvidenceSourceControl();
  const source = type ? sourceOf(type) : null;
  if (!type || source === null) {
    setStatus("Aucune étape disponible à enregistrer", "warn");
    return;
  }
  const label = evidenceEventLabel(type);
  setStatus(`Validation de la preuve : ${label}...`);
  try {
    if (await appendEvidence(type, source)) setStatus(`${label} ajouté au Ledger`, "ok");
    else setStatus("Cette preuve est déjà dans le Ledger", "warn");
  } catch (error) {
    setStatus(`Evidence Ledger : ${errorText(error)}`, "error");
  }
}

// A step just made by the button the user pressed records itself: its
// document goes through the same append as the picker's, and the step's
// status says what the ledger did with it. Answers that sentence, "" in
// demo mode or when the step has no document.
/** @param {string} type */
export async function recordEvidenceStep(type) {
  selectEvidenceSource(type);
  const source = sourceOf(type);
  if (backend.isDemo || source === null) return "";
  // A ledger command of the panel's own is going on: the step stays
  // selected for the panel's button.
  if (evidenceLedgerBusy) return "Evidence Ledger occupé : ajoute la preuve depuis son panneau";
  try {
    return (await appendEvidence(type, source)) ? "inscrit à l'Evidence Ledger" : "déjà dans l'Evidence Ledger";
  } catch (error) {
    return `non inscrit à l'Evidence Ledger : ${errorText(error)}`;
  }
}

export async function copyEvidenceLedger() {
  const ledger = ledgerSlice.get();
  if (!ledger) return;
  await copyText(evidenceLedgerJsonText(ledger), "Evidence Ledger copié", { refused: "Copie Evidence Ledger impossible", tone: "error" });
}

export function downloadEvidenceLedger() {
  const ledger = ledgerSlice.get();
  if (!ledger) return;
  downloadTextFile(evidenceDownloadName(ledger), evidenceLedgerJsonText(ledger), "application/json;charset=utf-8");
  setStatus("Evidence Ledger téléchargé", "ok");
}

export async function clearEvidenceLedger() {
  if (backend.isDemo || evidenceLedgerBusy) return;
  if (!askConfirmation(CONFIRM_RESET_TEXT)) return;
  begin();
  try {
    const ledger = await backend.call("clear_evidence_ledger");
    const refused = await refusal(ledger, "réinitialisation native incomplète");
    if (refused) throw new Error(refused);
    ledgerSlice.set(ledger);
    above.dropProofExportReceipt();
    setStatus("Evidence Ledger réinitialisé", "ok");
  } catch (error) {
    evidenceLedgerError = errorText(error) || "Réinitialisation impossible";
    setStatus(`Evidence Ledger : ${evidenceLedgerError}`, "error");
  } finally {
    end();
  }
}

export function evidenceLedgerMarkdown() {
  return markdownFor(ledgerSlice.get());
}

// A ledger kept without a check, for the automation hook's canned state.
export function showCannedEvidenceLedger(ledger) {
  evidenceLedgerError = "";
  ledgerSlice.set(ledger);
}

// Redrawn whenever the evidence ledger changes.
watchEvidenceLedger(renderEvidenceLedgerPanel);
