// @ts-check
// The "Choisir le meilleur modèle" panel: the journey's state, the next
// advised action and the buttons that move it on. Buttons carry data
// attributes that the page's delegated click handler acts on.

import { els } from "../shell/elements.js";
import { ollamaRuntimeLabel } from "../machine/scan-facts.js";
import { firstTestReportText as reportText, prepareFlowState as flowState, runtimeReadinessState as readiness } from "./prepare-flow.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { recommendedFacts } from "../ollama/recommended.js";
import { renderRecommendationEngine, usageProfilePack } from "../recommendation/recommendation-view.js";
import { readUsageProfileKey, watchUsageProfile } from "../recommendation/usage-profile.js";
import { USAGE_PROFILES } from "../constants.js";
import { packCard, usageProfileHead } from "./pack-card-text.js";
import { frenchFigure } from "../shell/numbers.js";
import { readLastArenaRun, watchArenaRun } from "../arena/arena-run-store.js";
import { arenaInstalledCandidates } from "../arena/arena-candidates.js";
import { currentNivaluneResult } from "../nivalune/nivalune-result.js";
import { renderModelOfMomentCard } from "../machine-panel/render-pass.js";
import { doctorRuntimeEvidence, runtimeDriverAccelerationExpected } from "../machine-panel/machine-now.js";
import { modelFacts } from "../page-facts.js";
import { watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readChatResult, watchChatResult } from "../chat/chat-result.js";
import { readMemoryMarkdown, readReportGeneratedAt, watchMemoryMarkdown, watchReportGeneratedAt } from "../local-exports/memory-note-state.js";
import { readScan, watchCompatibility, watchScan } from "../machine/machine-slices.js";
import { watchNivaluneResult } from "../nivalune/nivalune-slices.js";
import { watchRecommendationEngineBusy, watchRecommendationRun } from "../recommendation/recommendation-run.js";
import { watchModelInstalls } from "../runtime/model-installs.js";

function runtimeLabel() {
  const scan = readScan();
  return scan ? ollamaRuntimeLabel(scan) : "";
}

function flowFacts() {
  const arena = readLastArenaRun();
  const candidates = arenaInstalledCandidates();
  return {
    recommended: recommendedFacts(),
    runtimeLabel: runtimeLabel(),
    arenaReady: Array.isArray(arena?.results) && arena.results.length > 0,
    arenaCandidates: Array.isArray(candidates) ? candidates.length : 0,
    promptReady: Boolean(currentNivaluneResult()),
  };
}

export function prepareFlowState() {
  const pageFacts = {
    ...modelFacts(),
    chatResult: readChatResult(),
    reportGeneratedAt: readReportGeneratedAt(),
    markdown: readMemoryMarkdown(),
  };
  return flowState(pageFacts, readBenchmarkHistory(), flowFacts());
}

export function firstTestReportText() {
  return reportText(modelFacts(), readBenchmarkHistory(), runtimeLabel());
}

/** @param {string} [model] */
export function runtimeReadinessState(model) {
  const scan = readScan();
  const evidence = scan ? doctorRuntimeEvidence(model) : null;
  const gpuExpected = Boolean(scan && runtimeDriverAccelerationExpected(scan));
  return readiness(modelFacts(), readBenchmarkHistory(), { model: model || undefined, evidence, gpuExpected });
}

function node(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function actionButton(text, attribute, value = "", disabled = false) {
  const button = node("button", "", text);
  button.type = "button";
  button.setAttribute(attribute, value);
  button.disabled = disabled;
  return button;
}

// The usage profile box: the current profile, one button per profile, the
// "Plan conseillé" strip and the recommendation engine's card.
function usageProfileBox(pack) {
  const head = usageProfileHead(pack);
  const box = node("div", "usage-profile-box");
  const choices = node("div", "usage-profile-choices");
  for (const [key, profile] of Object.entries(USAGE_PROFILES)) {
    const button = actionButton(profile.label, "data-usage-profile", key);
    if (key === pack.key) button.className = "is-active";
    button.title = profile.detail;
    choices.append(button);
  }
  const plan = node("div", "usage-profile-plan");
  plan.append(node("span", "", head.plan.title), node("strong", "", head.plan.action), node("small", "", head.plan.state));
  box.append(node("strong", "", head.title), node("p", "", head.detail), choices, plan, renderRecommendationEngine(pack.key));
  return box;
}

function packCardNode(pack) {
  const card = packCard(pack);
  const element = node("div", "usage-pack-card");
  element.append(node("span", "", card.title), node("strong", "", card.action), node("small", "", card.state));
  const cells = node("div", "prepare-focus usage-pack-cells");
  for (const [label, value] of card.cells) {
    const cell = node("div", "prepare-focus-card");
    cell.append(node("span", "", label), node("strong", "", value));
    cells.append(cell);
  }
  const buttons = node("div", "row-actions");
  for (const button of card.buttons) buttons.append(actionButton(button.label, button.attribute, button.value));
  element.append(cells, buttons);
  return element;
}

function focusCard(title, text, button) {
  const card = node("div", "prepare-focus-card");
  card.append(node("span", "", title), node("strong", "", text));
  if (button) card.append(button);
  return card;
}

export function renderPreparePanel() {
  const flow = prepareFlowState();
  if (els.prepareState) els.prepareState.textContent = flow.status;
  const box = els.prepareBox;
  if (box) {
    const { flags, recommended, testModel } = flow;
    const details = node("details", "prepare-details");
    const summary = node("summary", "", "Voir le parcours complet et les réglages");
    summary.append(node("small", "", " preuve locale · pack conseillé · rapport"));
    details.append(summary);

    const journey = node("div", "prepare-journey");
    [
      ["Scanner", flags.scanned, "PC reconnu", "matériel"],
      ["Tester", flags.benchmarkReady, "preuve locale", "qwen léger"],
      ["Comparer", flags.arenaReady, "Arena prête", "modèles"],
      ["Rapport", flags.reportReady, "partageable", "à finaliser"],
    ].forEach(([label, done, yes, no], index) => {
      const item = node("div", done ? "prepare-journey-step is-done" : "prepare-journey-step");
      item.append(node("strong", "", `${index + 1}. ${label}`), node("span", "", done ? yes : no));
      journey.append(item);
    });
    details.append(journey);

    const moment = renderModelOfMomentCard();
    if (moment instanceof Node) details.append(moment);
    const pack = usageProfilePack(readUsageProfileKey());
    details.append(packCardNode(pack));

    const recLabel = recommended.title || recommended.ref;
    const recVerb = recommended.measured ? "Retester" : "Benchmarker";
    const focus = node("div", "prepare-focus");
    focus.append(
      focusCard("Preuve locale", flags.benchmarkReady ? `${testModel} · ${frenchFigure(flow.testBenchmark?.estimated_tokens_per_second ?? "--")} tok/s` : `${testModel} · à mesurer`),
      !recommended.ref
        ? focusCard("Prochain modèle", "non déterminé")
        : recommended.installed
          ? focusCard("Prochain modèle", `${recLabel} prêt`, actionButton(recVerb, "data-benchmark-model", recommended.ref))
          : focusCard("Prochain modèle", `${recLabel} à installer`, actionButton("Installer", "data-install-model", recommended.ref)),
      focusCard(
        "Rapport",
        flags.reportReady ? "Journal Sarvolen prêt" : flags.benchmarkReady ? "à générer" : "après benchmark",
        actionButton("Générer", "data-generate-tarvelo-report", "", !flags.benchmarkReady),
      ),
    );
    details.append(focus);

    const steps = node("div", "prepare-steps");
    for (const step of flow.steps) {
      const item = node("div", step.ok ? "prepare-step is-done" : "prepare-step");
      item.append(node("strong", "", step.label), node("span", "", step.text));
      steps.append(item);
    }
    details.append(steps);

    const next = node("p", "prepare-next");
    next.append(node("strong", "", "Action conseillée"), node("span", "", ` ${flow.next}`));
    details.append(next);

    if (recommended.ref) {
      const second = node("div", "prepare-second-model");
      second.append(
        node("strong", "", "Deuxième modèle recommandé"),
        node("span", "", `${recommended.title || recommended.ref} · ${recommended.ref}`),
        node("p", "", recommended.fit || "Modèle conseillé après le test léger."),
        recommended.installed
          ? actionButton(recommended.measured ? "Retester ce modèle" : "Benchmarker ce modèle", "data-benchmark-model", recommended.ref)
          : actionButton("Installer ce modèle", "data-install-model", recommended.ref),
      );
      details.append(second);
    }
    box.className = "prepare-box";
    box.replaceChildren(usageProfileBox(pack), details);
  }
  return flow;
}

// Redrawn whenever the current benchmark changes, whoever measured it.
watchCurrentBenchmark(renderPreparePanel);

// Redrawn whenever a model is being pulled, installed or removed.
watchModelInstalls(renderPreparePanel);

// Redrawn whenever the arena's or the recommendation's run, the chat answer,
// the Nivalune result, the usage profile or the comparison going on changes.
watchArenaRun(renderPreparePanel);
watchChatResult(renderPreparePanel);
watchNivaluneResult(renderPreparePanel);
watchRecommendationRun(renderPreparePanel);
watchUsageProfile(renderPreparePanel);
watchRecommendationEngineBusy(renderPreparePanel);

// Redrawn whenever the note area changes: the report step is done once a
// final report fills it.
watchMemoryMarkdown(renderPreparePanel);
watchReportGeneratedAt(renderPreparePanel);

// Redrawn with a new scan or verdict: it ranks the catalog's models for this machine.
watchScan(renderPreparePanel);
watchCompatibility(renderPreparePanel);
