// @ts-check
// The "Actions pilotées par IA" panel: it freezes the allowed models and the
// report into the start request, opens and stops the lane, lists what the
// client prepared and hands each decision to the program, which shows its
// own native dialog; no script of this page can answer it. The lane record,
// its token and the request list live only in memory.
import { backend } from "../shell/backend.js";
import { copyBuilt } from "../shell/clipboard.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { pageStore } from "../page-store.js";
import { modelFacts } from "../page-facts.js";
import {
  acceptLaneStartReply,
  executionStatus,
  laneBenchmarkRecord,
  laneStartFailureStatus,
  ledgerRecorded,
  localActionDecisionRequest,
  localActionLaneClientConfig,
  localActionLaneIsRunning as isRunning,
  localActionLanePanelView,
  localActionLaneStartPayload,
  localActionLaneToken,
  localActionClientOptionTexts,
  mergeLaneStatus,
  localActionRequestCard,
  localActionExecutionProgress,
} from "./lane-text.js";
import { recordActivationMilestone } from "../beta/funnel-view.js";
import { callLogged } from "../shell/call-logged.js";
import { invalidateCapabilityPassport } from "../readiness/passport-live.js";
import { capabilityPassportIsCurrent } from "../readiness/passport-currency.js";
import { loadEvidenceLedger } from "../evidence/ledger-view.js";
import { scanMachine } from "../machine-panel/scan-actions.js";
import { renderCapabilityPassportPanel } from "../passport/passport-panel.js";
import {
  forgetLane,
  readLocalActionLane,
  readLocalActionOutcome,
  recordLaneOutcome,
  recordLaneStarted,
  recordLaneStatus,
  watchLocalActionLane,
} from "./lane-record.js";
import { keepBridgePastPassport } from "../mcp/bridge-record.js";
import { readMemoryMarkdown, readReportGeneratedAt } from "../local-exports/memory-note-state.js";
import { readScan } from "../machine/machine-slices.js";
import { keepMeasuredBenchmark } from "../benchmark/benchmark-history-view.js";
import { attachBenchmarkEvidence } from "../proof/proof-view.js";
import { appendOperationLine } from "../shell/operation-console.js";

function passportIsCurrent() {
  return Boolean(capabilityPassportIsCurrent());
}


// The note the lane may export, as the report last generated it.
/** @returns {import("./lane-text.js").LaneReport} */
export function currentLaneReport() {
  return { markdown: readMemoryMarkdown(), generatedAt: readReportGeneratedAt() };
}

export function localActionLaneIsRunning(lane = readLocalActionLane()) {
  return isRunning(lane, Date.now());
}

function laneRequests() {
  const list = pageStore.slice("localActionRequests").get();
  return Array.isArray(list) ? list : [];
}

export function localActionRequestById(id) {
  const list = laneRequests();
  return list.find((request) => request?.request_id === String(id ?? "")) ?? null;
}

function cardNode(card) {
  return h(
    "article",
    { class: card.className },
    h("strong", {}, card.title),
    h("span", {}, card.client),
    h("span", { class: "local-action-request-state" }, card.state),
    card.targets.map((line) => h("span", {}, line)),
    h("small", {}, card.plan),
    card.result ? h("span", { class: "local-action-request-result" }, card.result) : null,
    card.decision
      ? h(
          "div",
          { class: "local-action-decision" },
          h("p", {}, card.decision.note),
          h(
            "div",
            { class: "row-actions" },
            card.decision.buttons.map((button) => h("button", { type: "button", [button.attribute]: button.value }, button.label)),
          ),
        )
      : null,
  );
}

// One request's card, every value in it as text.
export function renderLocalActionRequest(request) {
  return cardNode(localActionRequestCard(request));
}

export function renderLocalActionLanePanel() {
  const scan = readScan();
  const view = localActionLanePanelView({
    lane: readLocalActionLane(),
    requests: pageStore.slice("localActionRequests").get(),
    native: !backend.isDemo,
    hasScan: Boolean(scan),
    passportCurrent: passportIsCurrent(),
    nowMs: Date.now(),
    outcome: readLocalActionOutcome(),
  });
  const buttons = [
    ["startLocalActionLaneBtn", view.buttons.start],
    ["copyLocalActionConfigBtn", view.buttons.config],
    ["copyLocalActionTokenBtn", view.buttons.token],
    ["refreshLocalActionLaneBtn", view.buttons.refresh],
    ["stopLocalActionLaneBtn", view.buttons.stop],
  ];
  for (const [id, enabled] of buttons) setDisabled(els[id], !enabled);
  for (const id of ["localActionClientSelect", "localActionExportDestination"]) setDisabled(els[id], view.selectsLocked);
  const clientTexts = localActionClientOptionTexts(scan);
  for (const option of els.localActionClientSelect?.options ?? []) setText(option, clientTexts[option.value] ?? option.textContent);
  setText(els.localActionLaneState, view.badge);
  setEmpty(els.localActionLaneBox, view.box.empty);
  fill(els.localActionLaneBox, view.box.lines.map((line) => h("div", {}, line)));
  setEmpty(els.localActionQueue, view.queue.empty);
  fill(
    els.localActionQueue,
    view.queue.cards.length ? view.queue.cards.map(cardNode) : view.queue.text,
    view.queue.note ? h("p", { class: "local-action-closed-note" }, view.queue.note) : null,
  );
}

export async function startLocalActionLane() {
  if (backend.isDemo) {
    setStatus("Local Action Lane disponible uniquement dans l'app native", "warn");
    return;
  }
  if (!passportIsCurrent()) {
    setStatus("Génère d'abord un instantané de capacités IA à jour", "warn");
    return;
  }
  const request = localActionLaneStartPayload(modelFacts(), currentLaneReport(), {
    client: els.localActionClientSelect?.value,
    destination: els.localActionExportDestination?.value,
    nowMs: Date.now(),
  });
  if (request.allowed_models.length === 0 && !request.export_snapshot) {
    setStatus("Aucun modèle ni rapport à figer dans la voie d'action", "warn");
    return;
  }
  setStatus("Vérifie la boîte de dialogue système avant d'ouvrir la voie", "warn");
  try {
    recordLaneStarted(acceptLaneStartReply(await backend.call("start_local_action_lane", { request })));
    setStatus("Local Action Lane active pour 15 minutes", "ok");
  } catch (error) {
    forgetLane();
    setStatus(...laneStartFailureStatus(errorText(error)));
  }
}

export async function refreshLocalActionLaneStatus(silent = false) {
  // No lane runs outside the window: a lane drawn by a script stays as drawn.
  if (backend.isDemo) return;
  try {
    const lane = mergeLaneStatus(readLocalActionLane(), await backend.call("get_local_action_lane_status"));
    // The page state changes only once both answers are in.
    const requests = lane ? await backend.call("list_local_action_requests") : [];
    recordLaneStatus(lane, requests);
    if (!silent) setStatus(lane ? "File Action Lane actualisée" : "Local Action Lane arrêtée", "ok");
  } catch (error) {
    if (!silent) setStatus(`Actualisation Action Lane impossible : ${errorText(error)}`, "error");
  }
}

export async function stopLocalActionLane(silent = false) {
  let failure = null;
  if (!backend.isDemo) {
    try {
      await backend.call("stop_local_action_lane");
    } catch (error) {
      failure = error;
    }
  }
  forgetLane();
  if (silent) return;
  if (failure) setStatus(`Arrêt Action Lane incomplet : ${errorText(failure)}`, "error");
  else setStatus("Local Action Lane arrêtée et capacités révoquées", "ok");
}

export function copyLocalActionConfig() {
  const client = els.localActionClientSelect?.value;
  return copyBuilt(() => localActionLaneClientConfig(readLocalActionLane(), client, Date.now()), "Configuration Action Lane copiée sans secret");
}

export function copyLocalActionToken() {
  return copyBuilt(() => localActionLaneToken(readLocalActionLane(), Date.now()), "Jeton Action Lane copié · secret éphémère", "warn");
}

// The lane, its list and the ledger panel, after a decision that may have
// written a receipt; neither load reports anything.
function reloadAfterDecision() {
  return Promise.allSettled([refreshLocalActionLaneStatus(true), Promise.resolve(loadEvidenceLedger(true))]);
}

export async function approveLocalActionRequest(id) {
  const request = localActionRequestById(id);
  if (request?.state !== "awaiting_human") return;
  try {
    await backend.call("request_native_local_action_approval", { request: localActionDecisionRequest("approve", request) });
    await refreshLocalActionLaneStatus(true);
    setStatus("Plan autorisé par le dialogue système pendant 2 minutes · pas encore exécuté", "warn");
  } catch (error) {
    setStatus(`Autorisation non accordée : ${errorText(error)}`, "warn");
  }
}

export async function rejectLocalActionRequest(id) {
  const request = localActionRequestById(id);
  if (request?.state !== "awaiting_human" && request?.state !== "approved") return;
  try {
    const reply = await backend.call("request_native_local_action_rejection", {
      request: localActionDecisionRequest("reject", request),
    });
    await reloadAfterDecision();
    if (ledgerRecorded(reply)) setStatus("Demande refusée et reçu ajouté au Ledger", "ok");
    else setStatus("Demande refusée · reçu Ledger non écrit", "warn");
  } catch (error) {
    setStatus(`Refus non confirmé : ${errorText(error)}`, "warn");
  }
}

// A lane benchmark becomes the page's current benchmark, stamped with its
// evidence as the benchmark button's own is; since the passport covered the
// previous one, it is invalidated last (the lane, already closing on its
// own, is no longer the page's to stop). The views of the benchmark redraw
// once all of it is done.
async function adoptLaneBenchmark(reply) {
  const measured = laneBenchmarkRecord(reply, readScan()?.machine_key, Date.now());
  let record = measured;
  try {
    const stamped = await attachBenchmarkEvidence(measured, { prompt: "", runtime: measured.runtime, force_cpu: false });
    if (stamped && typeof stamped === "object") record = stamped;
  } catch (error) {
    appendOperationLine(`Preuve benchmark non attachée : ${errorText(error) || "erreur inconnue"}`, "alerte");
  }
  pageStore.batch(() => {
    keepMeasuredBenchmark(record);
    if (record.success) callLogged(recordActivationMilestone, "first_benchmark_success");
    invalidateCapabilityPassport();
  });
}

const PROGRESS_TICK_MS = 1000;

// Once the user confirmed, the lane's poll lists the request as executing:
// from then on the status line says what runs and for how long, until the
// execution's reply replaces it.
function followExecution(id) {
  const timer = setInterval(() => {
    const text = localActionExecutionProgress(localActionRequestById(id), Date.now());
    if (text) setStatus(text);
  }, PROGRESS_TICK_MS);
  return () => clearInterval(timer);
}

// A benchmark and an install change what the lane was opened on, so the
// backend closes the lane once its client could read the outcome; the page
// forgets the lane without stopping it, and the read-only server goes on
// serving what it started with until the user stops it.
function closesLane(finished, reply) {
  return finished.action === "benchmark_model" || (finished.action === "install_model" && reply?.success === true);
}

export async function executeLocalActionRequest(id) {
  const request = localActionRequestById(id);
  if (request?.state !== "approved") return;
  setStatus("Vérifie la boîte de dialogue système avant l'exécution", "warn");
  const stopFollowing = followExecution(request.request_id);
  let reply;
  try {
    reply = await backend.call("request_native_local_action_execution", {
      request: localActionDecisionRequest("execute", request),
    });
  } catch (error) {
    stopFollowing();
    await refreshLocalActionLaneStatus(true);
    setStatus(`Exécution locale non confirmée : ${errorText(error)}`, "warn");
    return;
  }
  stopFollowing();
  await reloadAfterDecision();
  const finished = reply?.request && typeof reply.request === "object" ? reply.request : request;
  if (closesLane(finished, reply)) {
    keepBridgePastPassport();
    recordLaneOutcome(finished);
  }
  if (finished.action === "benchmark_model") await adoptLaneBenchmark(reply);
  else if (finished.action === "install_model" && reply?.success === true) {
    try {
      await scanMachine();
    } catch {
      // The install stands; the next scan will show it.
    }
  }
  setStatus(...executionStatus(reply));
}

// The automation hook's member: the passport dropped with everything opened
// on it (the bridge and lane panels follow their slices), the passport panel
// drawn again, and what the lane panel then shows.
export function invalidateLocalActionLaneState() {
  invalidateCapabilityPassport();
  callLogged(renderCapabilityPassportPanel);
  return {
    running: localActionLaneIsRunning(),
    hasRuntime: !backend.isDemo,
    requestCount: laneRequests().length,
    panel: els.localActionLaneBox?.textContent ?? "",
    queue: els.localActionQueue?.textContent ?? "",
  };
}

watchLocalActionLane(renderLocalActionLanePanel);
pageStore.slice("localActionRequests").subscribe(renderLocalActionLanePanel);
pageStore.slice("localActionOutcome").subscribe(renderLocalActionLanePanel);
