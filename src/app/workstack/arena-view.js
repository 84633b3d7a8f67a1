// @ts-check
// The "Lancer le pilote" panel (Workstack Arena): the bound Codex CLI, the
// time budget and the two consents of one run, the backend's Codex pilot
// after the page's confirmation, and its receipt kept in the store's
// workstackArena slice (memory only) while it meets the acceptance rule
// against the page's current documents. Texts from a receipt or an error go
// in as text, never as markup.
import { recordEvidenceStep } from "../evidence/ledger-view.js";
import { readEvidenceLedger, watchEvidenceLedger } from "../evidence/evidence-ledger.js";
import { ledgerEntries } from "../evidence/ledger-text.js";
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { askConfirmation } from "../shell/confirm.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  ARENA_CONFIRMATION,
  WORKSTACK_ARENA_DURATIONS,
  arenaCandidateChoice,
  arenaMissingSteps,
  arenaPanelView,
  arenaReceiptMarkdown,
  arenaRequest,
  workstackArenaAccepted,
} from "./arena-text.js";
import { workstackCompiledPlan } from "./composer-view.js";
import { handedIn } from "../shell/handed-in.js";

// The routing and the Tolvenar steps the arena runs on, read from the steps
// above, handed in where the page is composed.
const handIns = handedIn("workstack/arena-view", [
  "readCapabilityRouter",
  "readTolvenarExperiment",
  "tolvenarIsolationResult",
  "tolvenarReferencePilotResult",
  "tolvenarRuntimeResult",
  "tolvenarSandboxMatchesExperiment",
]);
const above = handIns.use;
export const provideWorkstackArenaViewNeighbours = handIns.provide;

// The panel's run flag, last failure and whether a receipt was dropped by a
// step it rests on: page memory only, never stored.
const panelStatus = { busy: false, error: "", dropped: false };
// Counts the silent clears: a run whose receipt comes back after one was
// dropped with it, and the receipt is not kept.
let drops = 0;

/**
 * The panel's own record of them, which tests read and set.
 * @returns {{ busy: boolean, error: string, dropped: boolean }}
 */
export function workstackArenaPanelStatus() {
  return panelStatus;
}

const receiptSlice = pageStore.writer("workstackArena");

// The documents the pilot is bound to, as the other panels hold them now.
function upstream() {
  return {
    plan: workstackCompiledPlan() ?? null,
    routing: above.readCapabilityRouter(),
    compileResult: above.readTolvenarExperiment(),
    pilot: above.tolvenarReferencePilotResult() ?? null,
    isolation: above.tolvenarIsolationResult() ?? null,
    runtime: above.tolvenarRuntimeResult() ?? null,
  };
}

// Fills the candidate and duration choices; answers the chosen and bound ids.
function syncChoices(docs) {
  const select = els.workstackArenaCandidate;
  const choice = arenaCandidateChoice(docs.routing, docs.compileResult, select?.value ?? "");
  if (select) options(select, choice.entries, choice.chosen);
  const duration = els.workstackArenaDuration;
  if (duration && duration.options.length !== WORKSTACK_ARENA_DURATIONS.length) options(duration, WORKSTACK_ARENA_DURATIONS, "300");
  return choice;
}

function currentState() {
  const docs = upstream();
  const choice = syncChoices(docs);
  const missing = arenaMissingSteps({
    ...docs,
    boundId: choice.bound,
    chosenId: choice.chosen,
    workspacesReady: above.tolvenarSandboxMatchesExperiment() === true,
    quotaConsent: els.workstackArenaQuotaConsent?.checked === true,
    executionConsent: els.workstackArenaExecutionConsent?.checked === true,
  });
  return { docs, choice, missing };
}

export function workstackArenaResult(receipt = receiptSlice.get()) {
  const { docs, choice } = currentState();
  return workstackArenaAccepted(receipt, { ...docs, boundId: choice.bound });
}

// Holds a receipt the automation hook made up, as an accepted run would.
export function adoptCannedWorkstackArena(receipt) {
  panelStatus.error = "";
  panelStatus.dropped = false;
  receiptSlice.set(receipt);
}

export function workstackArenaMissingSteps() {
  return currentState().missing;
}

export function renderWorkstackArenaPanel() {
  const { docs, choice, missing } = currentState();
  const stored = receiptSlice.get();
  const accepted = workstackArenaAccepted(stored, { ...docs, boundId: choice.bound });
  const busy = panelStatus.busy;
  const native = !backend.isDemo;
  const ledgered = ledgerEntries(readEvidenceLedger()).some((entry) => entry?.event_type === "workstack_arena_codex_pilot_verified");
  const view = arenaPanelView({ native, busy, error: panelStatus.error, stored, accepted, missing, dropped: panelStatus.dropped, ledgered });
  setText(els.workstackArenaState, view.badge);
  const box = els.workstackArenaBox;
  if (box) {
    setEmpty(box, false);
    fill(
      box,
      view.heading ? h("strong", {}, view.heading) : null,
      view.lines.map((line) => h("span", {}, line)),
      view.tiles.length
        ? h(
            "div",
            { class: "workstack-arena-tiles" },
            view.tiles.map(([caption, value, note]) => h("div", { class: "workstack-arena-tile" }, h("small", {}, caption), h("strong", {}, value), h("span", {}, note))),
          )
        : null,
      view.warning ? h("small", {}, view.warning) : null,
    );
  }
  setDisabled(els.runWorkstackArenaBtn, busy || !native || missing.length > 0);
  setDisabled(els.copyWorkstackArenaBtn, !accepted);
  setDisabled(els.clearWorkstackArenaBtn, busy || (!stored && !panelStatus.error));
  setDisabled(els.workstackArenaCandidate, busy || !choice.chosen);
  setDisabled(els.workstackArenaDuration, busy);
}

function untickConsents() {
  for (const box of [els.workstackArenaQuotaConsent, els.workstackArenaExecutionConsent]) if (box) box.checked = false;
}

// Drops the receipt and the error; a loud clear (the button) also puts the
// duration back and says so. A silent clear comes from a step the receipt
// rests on, so the panel says that a kept or running receipt went with it.
export function clearWorkstackArena(silent = false) {
  if (silent) {
    if (receiptSlice.get() !== null || panelStatus.busy) panelStatus.dropped = true;
    drops += 1;
  } else panelStatus.dropped = false;
  panelStatus.error = "";
  receiptSlice.set(null);
  untickConsents();
  if (!silent) {
    if (els.workstackArenaDuration) els.workstackArenaDuration.value = "300";
    setStatus("Workstack Arena effacée", "ok");
  }
  renderWorkstackArenaPanel();
}

export async function runWorkstackArenaCodexPilot() {
  const { docs, choice, missing } = currentState();
  if (backend.isDemo || panelStatus.busy || !choice.chosen || missing.length) return;
  if (!askConfirmation(ARENA_CONFIRMATION)) return;
  panelStatus.busy = true;
  panelStatus.error = "";
  panelStatus.dropped = false;
  receiptSlice.set(null);
  const dropsAtStart = drops;
  renderWorkstackArenaPanel();
  setStatus("Pilote Workstack Arena : Codex construit Vodavo Dizu...", "info");
  const request = arenaRequest({ ...docs, candidateId: choice.chosen, duration: els.workstackArenaDuration?.value ?? "" });
  try {
    const reply = await backend.call("run_workstack_arena_codex_pilot", { request });
    if (drops !== dropsAtStart) {
      setStatus("Workstack Arena : reçu écarté, une étape dont il dépend a changé pendant le run", "warn");
      return;
    }
    // Judged against the documents the run was started from.
    if (!workstackArenaAccepted(reply, { ...docs, boundId: choice.bound })) throw new Error("preuve native Workstack Arena non conforme");
    receiptSlice.set(reply);
    const recorded = await recordEvidenceStep("workstack_arena_codex_pilot_verified");
    setStatus(recorded ? `Pilote Codex vérifié dans Workstack Arena · ${recorded}` : "Pilote Codex vérifié dans Workstack Arena", "ok");
  } catch (error) {
    receiptSlice.set(null);
    const text = errorText(error) || "Pilote Codex impossible";
    panelStatus.error = text;
    setStatus(`Workstack Arena : ${text}`, "error");
  } finally {
    panelStatus.busy = false;
    untickConsents();
    renderWorkstackArenaPanel();
  }
}

export async function copyWorkstackArenaReceipt() {
  const accepted = workstackArenaResult();
  if (!accepted) return;
  await copyText(`${arenaReceiptMarkdown(accepted)}\n`, "Reçu Workstack Arena copié", { refused: "Copie Workstack Arena impossible", tone: "error" });
}

// The pilot is bound to the plan, the routing and every Tolvenar step
// before it: a change in any of them can make the kept receipt stale, and
// with it the review made of it.
export const WORKSTACK_ARENA_INPUTS = Object.freeze([
  "workstackArena",
  "workstackComposer",
  "capabilityRouter",
  "tolvenarExperiment",
  "tolvenarWorkerSandbox",
  "tolvenarIsolation",
  "tolvenarRuntime",
  "tolvenarReferencePilot",
]);
for (const name of WORKSTACK_ARENA_INPUTS) pageStore.slice(name).subscribe(renderWorkstackArenaPanel);
// The notice of receipts not taken back follows the ledger.
watchEvidenceLedger(renderWorkstackArenaPanel);
