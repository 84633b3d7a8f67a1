// @ts-check
// The "Agent Runtime Doctor" panel: one bounded read-only inspection of
// Hermes Agent at a time, its report drawn from the normalised summary, and
// the Markdown digest on the clipboard. The report lives in memory only.
// Every text from a report goes in as text, never as markup.
import { backend } from "../shell/backend.js";
import { copyText } from "../shell/clipboard.js";
import { h, fill, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import {
  BOUNDARY_TEXT,
  DOCTOR_FAILED,
  agentRuntimeBoxClass,
  agentRuntimeDoctorMarkdown,
  agentRuntimeDoctorSummary,
  agentRuntimeFacts,
  agentRuntimeHeadline,
  agentRuntimeStatusLabel,
  demoAgentRuntimeDoctor,
} from "./doctor-text.js";

// The last report, the reason the last run failed ("" when it did not) and
// whether a run is going on; only this panel writes them.
const doctor = { report: null, error: "", busy: false };

// The last report, for the automation hook's summary and Markdown.
export function currentAgentRuntimeDoctor() {
  return doctor.report;
}

function reportView(summary) {
  return [
    h("div", { class: "agent-runtime-headline" }, h("strong", {}, agentRuntimeHeadline(summary)), h("span", {}, summary.summary ?? "")),
    h(
      "div",
      { class: "agent-runtime-facts" },
      agentRuntimeFacts(summary).map(([caption, value, small]) =>
        h("div", {}, h("span", {}, caption), h("strong", {}, value), h("small", {}, small)),
      ),
    ),
    h(
      "div",
      { class: "agent-runtime-checks" },
      summary.checks.map((check) =>
        h(
          "div",
          { class: `agent-runtime-check is-${check.level}` },
          h("span", { "aria-hidden": "true" }, "●"),
          h("strong", {}, check.label),
          h("span", {}, check.detail),
        ),
      ),
    ),
    h("div", { class: "agent-runtime-boundary" }, h("strong", {}, "Lecture bornée"), h("span", {}, BOUNDARY_TEXT)),
  ];
}

function panelCase() {
  if (doctor.busy) {
    return {
      word: "analyse…",
      boxClass: "agent-runtime-doctor-box is-running",
      content: [
        h("strong", {}, "Inspection bornée en cours"),
        h("span", {}, "Version, modèle, ACP, gateway, profils et compteurs opérationnels."),
      ],
    };
  }
  if (doctor.error) {
    return {
      word: "erreur",
      boxClass: "agent-runtime-doctor-box is-error",
      content: [h("strong", {}, "Diagnostic interrompu"), h("span", {}, doctor.error)],
    };
  }
  const summary = agentRuntimeDoctorSummary(doctor.report);
  if (!summary) {
    return {
      word: "non inspecté",
      boxClass: "agent-runtime-doctor-box empty",
      content: ["Aucun runtime agentique inspecté. Le contrôle reste local et ne lance ni modèle ni mission."],
    };
  }
  return {
    word: agentRuntimeStatusLabel(summary.status),
    boxClass: agentRuntimeBoxClass(summary.status),
    content: reportView(summary),
  };
}

export function renderAgentRuntimeDoctor() {
  const box = els.agentRuntimeDoctorBox;
  if (!box) return;
  const busy = Boolean(doctor.busy);
  const view = panelCase();
  setText(els.agentRuntimeDoctorState, view.word);
  box.className = view.boxClass;
  fill(box, ...view.content);
  setDisabled(els.inspectAgentRuntimeBtn, busy);
  setDisabled(els.agentRuntimeSecurityConsent, busy);
  setDisabled(els.copyAgentRuntimeDoctorBtn, busy || !doctor.report);
}

export async function inspectAgentRuntime() {
  if (doctor.busy) return;
  doctor.busy = true;
  doctor.error = "";
  renderAgentRuntimeDoctor();
  const consent = els.agentRuntimeSecurityConsent?.checked === true;
  try {
    const report = await backend.call("inspect_agent_runtime", {
      request: { allow_network_security_check: consent },
    });
    doctor.report = report;
    const status = report?.status;
    setStatus(`Agent Runtime Doctor : ${agentRuntimeStatusLabel(status)}`, status === "ready" ? "good" : "warn");
  } catch (error) {
    doctor.error = errorText(error) || DOCTOR_FAILED;
    setStatus(doctor.error, "bad");
  } finally {
    doctor.busy = false;
    renderAgentRuntimeDoctor();
  }
}

export async function copyAgentRuntimeDoctor() {
  if (!doctor.report) return;
  const done = "Diagnostic Agent Runtime copié";
  if (await copyText(`${agentRuntimeDoctorMarkdown(doctor.report)}\n`, done)) setStatus(done, "good");
}

// The hook's canned state: a demo report with `overrides` in the panel.
export function applyAgentRuntimeDoctorState(overrides = {}) {
  doctor.report = demoAgentRuntimeDoctor(overrides);
  doctor.error = "";
  doctor.busy = false;
  renderAgentRuntimeDoctor();
  return agentRuntimeDoctorSummary(doctor.report);
}
