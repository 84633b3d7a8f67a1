// @ts-check
// The "Affecter les rôles" panel: one dry-run routing of the compiled
// workstack plan at a time, its proposal drawn from the result, and the
// result copied as JSON or as a Markdown summary. The result lives in the
// page's store (slice "capabilityRouter") and in memory only; every text
// from a result or an error goes in as text, never as markup.
import { pageStore } from "../page-store.js";
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { workstackCompiledPlan } from "../workstack/composer-view.js";
import {
  acceptCapabilityRouterResult,
  capabilityRouterCase,
  capabilityRouterMarkdown,
  capabilityRouterRequest,
  routingStatusLabel,
} from "./router-text.js";
import { selectEvidenceSource } from "../evidence/ledger-view.js";
import { clearTolvenar } from "../tolvenar/experiment-view.js";
import { readScan } from "../machine/machine-slices.js";
import { watchCapabilityRouter } from "./router-proposal.js";
import { readWorkstackComposer, watchWorkstackComposer } from "../workstack/workstack-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("router/router-view", ["cannedCapabilityRouterResult"]);
const above = handIns.use;
export const provideRouterViewNeighbours = handIns.provide;

const result = pageStore.writer("capabilityRouter");
// The request in flight and the last failure belong to this panel alone.
const run = { busy: false, error: "" };

function proposalView(proposal) {
  return [
    h("div", { class: "capability-router-summary" }, h("strong", {}, proposal.summary[0]), h("span", {}, proposal.summary[1]), h("small", {}, proposal.summary[2])),
    proposal.unresolved ? h("div", { class: "capability-router-warning" }, proposal.unresolved) : null,
    h("div", { class: "capability-router-section" }, h("strong", {}, "Affectations proposées")),
    proposal.assignments.length
      ? proposal.assignments.map((a) => h("div", { class: "capability-router-row" }, h("span", {}, a.role), h("strong", {}, a.candidate), h("small", {}, a.score)))
      : h("div", { class: "capability-router-row" }, "Aucune affectation."),
    h("div", { class: "capability-router-section" }, h("strong", {}, "Capacités détectées")),
    proposal.candidates.length
      ? proposal.candidates.map((c) =>
          h(
            "div",
            { class: `capability-router-row ${c.available ? "is-available" : "is-unavailable"}` },
            h("strong", {}, c.label),
            h("span", {}, c.where),
            h("small", {}, c.state),
          ),
        )
      : h("div", { class: "capability-router-row" }, "Aucune capacité détectée."),
  ];
}

export function renderCapabilityRouterPanel() {
  const box = els.capabilityRouterBox;
  if (!box) return;
  const plan = workstackCompiledPlan();
  const current = result.get();
  setDisabled(els.routeCapabilitiesBtn, backend.isDemo || run.busy || !plan);
  setDisabled(els.copyCapabilityRouterJsonBtn, !current);
  setDisabled(els.copyCapabilityRouterMarkdownBtn, !current);
  setDisabled(els.clearCapabilityRouterBtn, run.busy || (!current && !run.error));

  const view = capabilityRouterCase({ plan, native: !backend.isDemo, busy: run.busy, error: run.error, result: current });
  setText(els.capabilityRouterState, view.word);
  if (view.proposal) {
    box.className = "capability-router-box";
    fill(box, ...proposalView(view.proposal));
  } else {
    box.className = "capability-router-box empty";
    if (view.error !== undefined) fill(box, h("strong", {}, "Capability Router indisponible"), " ", view.error);
    else fill(box, view.text);
  }
}

export async function routeWorkstackCapabilities() {
  const plan = workstackCompiledPlan();
  if (backend.isDemo || run.busy || !plan) return;
  run.busy = true;
  run.error = "";
  result.set(null);
  clearTolvenar(true);
  setStatus("Détection locale des capacités...");
  try {
    const request = capabilityRouterRequest(plan, els.capabilityRouterObjective?.value, readScan());
    const reply = acceptCapabilityRouterResult(await backend.call("route_workstack_capabilities", { request }));
    result.set(reply);
    const status = reply.routing?.status;
    setStatus(`Capability Router : ${routingStatusLabel(status)}`, status === "proposal_complete" ? "ok" : "warn");
  } catch (error) {
    result.set(null);
    // A page error shows as a script error does: "Error: <message>".
    run.error = (typeof error === "string" ? error : error instanceof Error ? String(error) : errorText(error)) || "Détection impossible";
    setStatus(`Capability Router : ${run.error}`, "error");
  } finally {
    run.busy = false;
    renderCapabilityRouterPanel();
  }
}

// Drops the result and the failure and everything built on them. Called
// silently whenever an input of the routing changes.
export function clearCapabilityRouter(silent = false) {
  run.error = "";
  result.set(null);
  clearTolvenar(true);
  if (els.capabilityRouterObjective) els.capabilityRouterObjective.value = "general";
  renderCapabilityRouterPanel();
  if (!silent) setStatus("Capability Router effacé", "ok");
}

// A new mission type makes the proposal stale; the select keeps its value.
export function resetCapabilityRouterObjective() {
  run.error = "";
  result.set(null);
  clearTolvenar(true);
  renderCapabilityRouterPanel();
}

export async function copyCapabilityRouterJson() {
  const current = result.get();
  if (!current) return;
  await copyText(`${JSON.stringify(current, null, 2)}\n`, "Proposition Capability Router copiée", {
    refused: "Copie Capability Router impossible",
    tone: "error",
  });
}

export async function copyCapabilityRouterSummary() {
  const current = result.get();
  if (!current) return;
  await copyText(`${capabilityRouterMarkdown(current)}\n`, "Résumé Capability Router copié", {
    refused: "Copie du résumé impossible",
    tone: "error",
  });
}

// The routing and its mission type, as kept across a restart.
export function keptCapabilityRouting() {
  const current = result.get();
  return current ? { objective: els.capabilityRouterObjective?.value ?? "general", result: current } : null;
}

// A routing kept from before a restart comes back, on the plan it was made
// for, when it still passes the panel's own check.
/** @param {{ objective?: unknown, result?: any }} kept */
export function resumeCapabilityRouting(kept) {
  const reply = acceptCapabilityRouterResult(kept?.result);
  if (!workstackCompiledPlan()) throw new Error("plan absent");
  run.error = "";
  if (els.capabilityRouterObjective && typeof kept?.objective === "string") els.capabilityRouterObjective.value = kept.objective;
  result.set(reply);
}

// The hook's canned state, on the canned plan: a complete proposal for a
// code mission. It runs the composer's state through the hook object it was
// called on, so a detached call fails at once.
export function applyCapabilityRouterState() {
  this.applyWorkstackComposerState();
  run.error = "";
  if (els.capabilityRouterObjective) els.capabilityRouterObjective.value = "code";
  selectEvidenceSource("capability_routing_proposed");
  result.set(above.cannedCapabilityRouterResult());
  renderCapabilityRouterPanel();
  return { result: result.get(), panel: els.capabilityRouterBox?.textContent ?? "" };
}

watchCapabilityRouter(renderCapabilityRouterPanel);
watchWorkstackComposer(renderCapabilityRouterPanel);

// A routing is of one plan: a new plan, or none, ends it silently, and with
// it everything built on the routing.
let routedPlan = readWorkstackComposer();
function dropRoutingOfOldPlan() {
  if (readWorkstackComposer() === routedPlan) return;
  routedPlan = readWorkstackComposer();
  clearCapabilityRouter(true);
}
watchWorkstackComposer(dropRoutingOfOldPlan);
