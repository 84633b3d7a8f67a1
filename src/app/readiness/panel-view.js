// @ts-check
// The "Bilan de cette machine" panel: the readiness report drawn as a short
// verdict with its local proof, the proof card with its coherence digest,
// three next steps and the tools' state. Its actions are report-actions.js.

import { els } from "../shell/elements.js";
import { fill, h, setDisabled } from "../shell/dom.js";
import { frenchFigure } from "../shell/numbers.js";
import { readinessReport } from "./report-sources.js";
import {
  cardMachineLine,
  cardRuntimeLine,
  proofCardRenderKey,
  proofDigestLabel,
  proofMeasuredAtLabel,
  readinessAccountNote,
  readinessControls,
  readinessFigures,
  readinessHero,
  readinessModuleRows,
  readinessNextSteps,
} from "./panel-text.js";
import { isObject } from "../shell/values.js";
import { modelAutopilotTuningLabel } from "../autopilot/autopilot-view.js";
import { readAnalysisError, readScan } from "../machine/machine-slices.js";
import { watchReadinessReport } from "./report-follow.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("readiness/panel-view", [
  "accountLink",
  "finalizedProofCard",
  "prepareProofCard",
  "readReportGeneratedAt",
]);
const above = handIns.use;
export const providePanelViewNeighbours = handIns.provide;

/** @param {unknown} tuning */
export const tuningLabel = (tuning) => modelAutopilotTuningLabel(tuning) ?? "";

function show(element, visible) {
  if (element) element.hidden = !visible;
}

export function syncReadinessControls(scanReady = Boolean(readScan())) {
  const report = scanReady ? readinessReport() : null;
  const controls = readinessControls({
    scanReady,
    hasCard: Boolean(report && isObject(report.proof_card)),
    synced: Boolean(above.accountLink().machineId),
  });
  for (const id of ["copyProofCardBtn", "downloadProofCardBtn"]) {
    setDisabled(els[id], !controls.cardActions);
    show(els[id], controls.cardActions);
  }
  if (controls.cardActions) Promise.resolve(above.prepareProofCard()).catch(() => {});
  setDisabled(els.shareReadinessBtn, !controls.share);
  show(els.proofConnectMcpBtn, controls.connect);
  const scanButtons = [
    "saveReadinessAccountBtn",
    "pdfReadinessBtn",
    "pdfReportBtn",
    "saveReadinessMemoryBtn",
    "copyReadinessSummaryBtn",
    "copyReadinessBtn",
    "copyWindowsRecipeBtn",
    "downloadWindowsRecipeBtn",
    "topCopyWindowsRecipeBtn",
    "topDownloadWindowsRecipeBtn",
  ];
  for (const id of scanButtons) setDisabled(els[id], !controls.scanActions);
  setDisabled(els.revokeShareReportBtn, !controls.revoke);
}

function prescan(box) {
  const analysisError = readAnalysisError();
  const failed = Boolean(analysisError);
  els.readinessState.textContent = failed ? "analyse à relancer" : "analyse requise";
  box.className = "readiness-box empty readiness-prescan-box";
  fill(
    box,
    h(
      "div",
      { class: failed ? "readiness-prescan has-error" : "readiness-prescan" },
      h("span", {}, failed ? "Analyse interrompue" : "Point de départ"),
      h("strong", {}, failed ? "Le scan n'a pas pu se terminer" : "Ce PC n'a pas encore été analysé"),
      h("p", {}, failed ? `${analysisError} Réessaie ; aucune installation ne sera lancée sans confirmation.` : "Le matériel, Ollama et les modèles locaux sont encore inconnus."),
      h("button", { type: "button", "data-run-analysis": true, "data-primary-command": "analyze" }, failed ? "Relancer l'analyse" : "Analyser ce PC"),
    ),
  );
}

function confirmation() {
  if (!above.readReportGeneratedAt()) return null;
  const time = new Date(above.readReportGeneratedAt()).toLocaleTimeString("fr-FR", { hour: "2-digit", minute: "2-digit" });
  return h(
    "div",
    { class: "readiness-report-confirmation", id: "readinessReportConfirmation", role: "status" },
    h("strong", {}, `Rapport final prêt · ${time}`),
    h("p", {}, "Le bilan affiché ci-dessous est le rapport de cette machine."),
    h("p", {}, "Les exports PDF, Sarvolen, Copier et Partager de cette section utilisent maintenant ce rapport."),
  );
}

function hero(report) {
  const view = readinessHero(report);
  return h(
    "div",
    { class: "readiness-hero" },
    h("div", {}, h("span", {}, view.caption), h("strong", {}, view.title), h("p", {}, view.line)),
    h("div", { class: "readiness-score", "aria-label": view.scoreLabel }, h("strong", {}, view.score), h("span", {}, "/100")),
  );
}

function cardPreview(card, renderKey) {
  const machine = card.machine || {};
  const model = card.model || {};
  const measurement = card.measurement || {};
  const producer = card.producer || {};
  const decision = card.decision || {};
  const limitations = Array.isArray(decision.limitations) ? decision.limitations : [];
  const offload = measurement.gpu_offload_percent;
  return h(
    "div",
    { class: "proof-card-preview", "aria-label": "Carte de preuve Kelvanor" },
    h("div", { class: "proof-card-badge" }, h("strong", {}, card.badge?.label ?? ""), h("span", {}, "Identité non attestée")),
    h(
      "div",
      { class: "proof-card-main" },
      h("strong", {}, card.headline ?? ""),
      h("p", {}, cardMachineLine(machine)),
    ),
    h(
      "div",
      { class: "proof-card-metrics" },
      ...[
        ["Débit", `${frenchFigure(measurement.tokens_per_second)} tok/s`],
        ["Préfill", `${frenchFigure(measurement.prompt_tokens_per_second || "n/a")} tok/s`],
        ["Placement", typeof offload === "number" ? `${frenchFigure(offload)} % GPU` : "inconnu"],
        ["Mesurée le", proofMeasuredAtLabel(card)],
      ].map(([label, value]) => h("div", {}, h("span", {}, label), h("strong", {}, value))),
    ),
    h(
      "div",
      { class: "proof-card-trace" },
      h("div", {}, h("span", {}, "Runtime"), h("strong", {}, cardRuntimeLine(model))),
      h(
        "div",
        {},
        h("span", {}, "Build"),
        h("strong", {}, `${producer.build_id || "inconnu"} · ${producer.source_commit ? String(producer.source_commit).slice(0, 12) : "commit absent"}`),
      ),
      h("div", {}, h("span", {}, "SHA-256 de cohérence"), h("code", { id: "proofCardDigestText", "data-proof-key": renderKey }, "calcul en cours…")),
    ),
    h(
      "p",
      { class: "proof-card-note" },
      h("strong", {}, `Action minimale : ${decision.action?.label || "mesurer avant d'agir"}.`),
      ` ${decision.trend?.label || "Tendance non calculée"} · ${[limitations[0], limitations[1]].filter(Boolean).join(" ")}`,
    ),
  );
}

function nextSteps(report) {
  const cards = readinessNextSteps(report, { tuningLabel });
  return h(
    "div",
    { class: "readiness-actions", "aria-label": "Prochaines actions utiles" },
    h(
      "div",
      { class: "readiness-section-head" },
      h("span", {}, "Pour aller plus loin"),
      h("strong", {}, "Trois actions utiles, au même endroit"),
      h("p", {}, "Chaque bouton ouvre directement le bon écran. Aucun test long ni téléchargement ne démarre sans un second clic explicite."),
    ),
    h(
      "div",
      { class: "readiness-action-grid" },
      ...cards.map((card) =>
        h(
          "div",
          { class: "readiness-action-card" },
          h("div", { class: "readiness-action-head" }, h("span", {}, card.eyebrow), h("em", {}, card.state)),
          h("strong", {}, card.title),
          h("p", {}, card.detail),
          h("button", { type: "button", "data-open-feature": card.feature }, card.button),
        ),
      ),
    ),
  );
}

function modules(report) {
  return h(
    "details",
    { class: "readiness-technical" },
    h("summary", {}, "État détaillé des outils avancés"),
    h(
      "div",
      { class: "readiness-module-list" },
      ...readinessModuleRows(report).map(([label, name, value, feature]) =>
        h(
          "div",
          { class: "readiness-module-row" },
          h("span", {}, label),
          h("small", {}, name),
          h("strong", {}, value),
          h("button", { type: "button", "data-open-feature": feature, "aria-label": `Ouvrir ${label}` }, "Ouvrir"),
        ),
      ),
    ),
  );
}

function accountNote(report) {
  const note = readinessAccountNote(report.account_ready);
  return h("div", { class: note.ready ? "readiness-account-note is-ready" : "readiness-account-note" }, h("strong", {}, note.title), h("p", {}, note.text));
}

// Finalising a card takes a digest: it lands only on the element of the
// drawing it was started for.
export async function renderProofCardDigest(benchmark, expectedRenderKey) {
  const owns = () => {
    const element = document.getElementById("proofCardDigestText");
    return element && element.getAttribute("data-proof-key") === expectedRenderKey ? element : null;
  };
  let card;
  try {
    card = await above.finalizedProofCard(benchmark);
  } catch {
    const element = owns();
    if (element) element.textContent = "indisponible";
    return;
  }
  const element = owns();
  if (!element || proofCardRenderKey(card) !== expectedRenderKey) return;
  const digest = String(card?.integrity?.digest ?? "");
  element.textContent = proofDigestLabel(digest) || "indisponible";
  element.title = digest;
}

export function renderReadinessPanel() {
  const box = els.readinessBox;
  if (!box) return;
  const scanned = Boolean(readScan());
  els.appShell?.setAttribute("data-scan-ready", scanned ? "true" : "false");
  syncReadinessControls(scanned);
  if (!scanned) {
    prescan(box);
    return;
  }
  const report = readinessReport();
  els.readinessState.textContent = report.status;
  box.className = report.ready ? "readiness-box" : "readiness-box empty";
  const card = isObject(report.proof_card) ? report.proof_card : null;
  const renderKey = proofCardRenderKey(card);
  fill(
    box,
    confirmation(),
    hero(report),
    h(
      "div",
      { class: "readiness-proof-grid" },
      ...readinessFigures(report).map(([label, value, detail]) => h("div", {}, h("span", {}, label), h("strong", {}, value), h("p", {}, detail))),
    ),
    card ? cardPreview(card, renderKey) : null,
    nextSteps(report),
    modules(report),
    accountNote(report),
  );
  if (card && report.benchmark) renderProofCardDigest(report.benchmark, renderKey);
}

// Redrawn whenever anything the report is built from changes, whoever
// changed it.
watchReadinessReport(renderReadinessPanel);
