// @ts-check
// The "Arena locale" panel: the same objective micro-test on two or three
// installed models, one after another, each with the backend's own consent.
// A campaign never downloads. A declined consent is that model's failed
// result in the run, and never enters the benchmark history.

import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { frenchFigure } from "../shell/numbers.js";
import { els } from "../shell/elements.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import { copyText } from "../shell/clipboard.js";
import { appendOperationLine, finishOperationMonitor, resetOperationConsole, setOperationFocus } from "../shell/operation-console.js";
import { ARENA_OBJECTIVE_PROMPT, BENCHMARK_CANCELLED_BY_USER } from "../constants.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { defaultOllamaRuntime, modelTitle, STARTER_MODEL } from "../ollama/model-scan-facts.js";
import { isOllamaModelInstalled } from "../ollama/model-refs.js";
import { benchmarkTimedOut, friendlyBenchmarkError, friendlyOllamaError } from "../benchmark/benchmark-text.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { ARENA_OBJECTIVE_PROTOCOL, arenaRankedResults, arenaWinner, arenaWinnerLabel, arenaWinners, arenaDisplayScore } from "./arena-scoring.js";
import { renderBenchmark } from "../benchmark/benchmark-view.js";
import { pageStore } from "../page-store.js";
import { readCurrentBenchmark, watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import * as text from "./arena-text.js";
import { keepInBenchmarkHistory, keepMeasuredBenchmark } from "../benchmark/benchmark-history-view.js";
import { readLastArenaRun, watchArenaRun, writeLastArenaRun } from "./arena-run-store.js";
import { arenaCandidatePool, arenaCandidates, arenaInstalledCandidates } from "./arena-candidates.js";
import { modelFacts } from "../page-facts.js";
import { readScan, watchCompatibility, watchScan } from "../machine/machine-slices.js";
import { gpuDisplayLabel } from "../machine/scan-facts.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("arena/arena-view", ["invalidateCapabilityPassport"]);
const above = handIns.use;
export const provideArenaViewNeighbours = handIns.provide;

// A campaign is going on; a second one is refused.
let arenaBusy = false;

// The campaign going on, for the panel: the models and each one's line.
let progress = null;

export function arenaCampaignRunning() {
  return arenaBusy;
}

// Ends the campaign's busy state for a caller that must leave the arena
// usable whatever happened while it ran.
export function endArenaCampaign() {
  arenaBusy = false;
  progress = null;
}

export function arenaPreflightState(limit = 3) {
  return text.arenaPreflightState(modelFacts(), arenaInstalledCandidates(limit));
}

export const arenaPreflightEvidence = (preflight) => text.arenaPreflightEvidence(preflight);
export const arenaResultPreflightFields = (candidate) => text.arenaResultPreflightFields(candidate);
export const arenaConfirmationText = (preflight) => text.arenaConfirmationText(preflight);

function starterBenchmark() {
  return successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), STARTER_MODEL);
}

export function arenaRunMarkdown(run = readLastArenaRun()) {
  if (!run) return text.arenaMarkdown(modelFacts(), arenaCandidatePool(), starterBenchmark());
  return text.arenaRunMarkdown(modelFacts(), run);
}

async function measureCandidate(candidate) {
  const ref = candidate.ref;
  const facts = modelFacts();
  const timeout = Math.max(text.ARENA_MIN_TIMEOUT_SECONDS, benchmarkTimeoutSeconds(facts, ref));
  const runtime = defaultOllamaRuntime(facts, ref);
  appendOperationLine(`Micro-test objectif Arena : ${ref} · délai ${timeout} s`, "cmd");
  const request = {
    model: ref,
    prompt: ARENA_OBJECTIVE_PROMPT,
    timeout_seconds: timeout,
    protocol: ARENA_OBJECTIVE_PROTOCOL,
    ...(runtime === "wsl" ? { runtime: "wsl" } : {}),
  };
  const startedAt = Date.now();
  let answer;
  try {
    answer = await backend.call("benchmark_ollama", { request });
  } catch (error) {
    const message = errorText(error);
    const result = text.arenaFailedResult({ candidate, prompt: ARENA_OBJECTIVE_PROMPT, error: message, startedAt, now: Date.now() });
    if (!message.includes(BENCHMARK_CANCELLED_BY_USER)) keepInBenchmarkHistory(result);
    appendOperationLine(`${ref}: ${friendlyOllamaError(result.error)}`, result.timed_out ? "alerte" : "erreur");
    return result;
  }
  const result = text.arenaAnsweredResult(
    { ...answer, runtime, machine_key: readScan()?.machine_key || answer?.machine_key || "" },
    candidate,
  );
  pageStore.batch(() => {
    above.invalidateCapabilityPassport();
    keepMeasuredBenchmark(result);
  });
  if (result.success === true) {
    appendOperationLine(`${ref}: ${result.arena_objective.summary}, ${frenchFigure(result.estimated_tokens_per_second ?? 0)} tok/s`, "ok");
  } else {
    appendOperationLine(friendlyBenchmarkError(modelFacts(), result), benchmarkTimedOut(result) ? "alerte" : "erreur");
  }
  return result;
}

export async function runAutomaticArena() {
  if (arenaBusy) {
    setStatus("Une campagne Arena est déjà en cours", "warn");
    return;
  }
  if (!readScan()) {
    setStatus("Scan requis avant Arena", "warn");
    return;
  }
  const preflight = arenaPreflightState();
  if (!preflight.can_run) {
    setStatus(preflight.blocking_reason || "Préflight Arena incomplet", "warn");
    renderArenaPanel();
    return;
  }
  if (!askConfirmation(arenaConfirmationText(preflight))) {
    setStatus("Campagne Arena annulée avant exécution", "warn");
    return;
  }
  const evidence = arenaPreflightEvidence(preflight);
  const refs = preflight.candidates.map((candidate) => candidate.ref);
  arenaBusy = true;
  progress = { refs, lines: new Map(), done: 0 };
  try {
    renderArenaPanel();
    setStatus(`Arena automatique: ${refs.length} modèles...`);
    resetOperationConsole(`Arena automatique : ${refs.join(", ")}`);
    const results = [];
    for (const candidate of preflight.candidates) {
      progress.lines.set(candidate.ref, "test en cours");
      renderArenaPanel();
      setOperationFocus(`Arena · ${candidate.ref}`, [`${results.length + 1}/${refs.length} · même micro-test objectif`]);
      const result = await measureCandidate(candidate);
      results.push(result);
      progress.done += 1;
      progress.lines.set(
        candidate.ref,
        result.success === true ? `${frenchFigure(result.estimated_tokens_per_second ?? 0)} tok/s` : result.timed_out === true ? "délai dépassé" : "erreur",
      );
    }
    const run = text.arenaRun({ preflight: evidence, prompt: ARENA_OBJECTIVE_PROMPT, scan: readScan(), results, now: Date.now() });
    const last = results.at(-1);
    // The views of the run redraw once. A last round that failed before any
    // answer did not become the current benchmark, yet the benchmark panel
    // shows it as the arena's last result.
    pageStore.batch(() => {
      writeLastArenaRun(run);
      if (last && last !== readCurrentBenchmark()) renderBenchmark(last);
    });
    const winner = arenaWinner(results, modelFacts());
    if (winner) {
      finishOperationMonitor("Arena terminée");
      setStatus(`Arena terminée: ${winner.model} gagne`, "ok");
    } else {
      finishOperationMonitor("Arena terminée sans gagnant");
      setStatus("Arena terminée sans gagnant", "warn");
    }
  } catch (error) {
    const message = friendlyOllamaError(errorText(error) || "Arena interrompue");
    appendOperationLine(message, "erreur");
    finishOperationMonitor("Arena interrompue");
    setStatus(message, "bad");
  } finally {
    arenaBusy = false;
    progress = null;
    renderArenaPanel();
  }
}

export async function copyArenaReport() {
  if (!readScan()) {
    setStatus("Scan requis avant copie Arena", "warn");
    return false;
  }
  return copyText(arenaRunMarkdown(), "Rapport Arena copié");
}

export function clearArenaRun() {
  if (!askConfirmation("Vider le dernier run Arena automatique ?")) return;
  writeLastArenaRun(null);
  setStatus("Run Arena vidé", "ok");
}

function summaryBlock(preflight) {
  const scan = readScan();
  const starter = starterBenchmark();
  return h(
    "div",
    { class: "arena-summary" },
    h("strong", {}, scan.name || "Machine IA locale"),
    h("span", {}, [gpuDisplayLabel(scan), ...text.arenaMemoryText(scan)].join(" · ")),
    h("span", {}, `Test léger : ${starter ? `${frenchFigure(starter.estimated_tokens_per_second ?? 0)} tok/s` : "pas encore mesuré"}`),
    h("span", {}, `${arenaCandidates().length} candidat(s)`),
    h("span", {}, preflight.can_run ? `${preflight.model_count} modèle(s) installés prêts · ${preflight.budget_minutes} min max` : preflight.blocking_reason),
  );
}

function preflightBlock(preflight) {
  return h(
    "div",
    { class: "arena-preflight" },
    h("strong", {}, "Préflight Arena"),
    h(
      "span",
      {},
      preflight.can_run ? `${preflight.model_count} modèles · ${preflight.budget_minutes} min max · zéro téléchargement` : preflight.blocking_reason,
    ),
    preflight.candidates.map((candidate) =>
      h(
        "div",
        { class: `arena-preflight-row is-${candidate.tone || "neutral"}` },
        h("span", {}, `${candidate.label || candidate.ref} · ${candidate.runtime_label || "Runtime non confirmé"} · ${candidate.arena_timeout_seconds} s max`),
        candidate.tone === "warning" ? h("small", {}, candidate.detail || "") : null,
      ),
    ),
    h("p", {}, "Même protocole objectif, exécution séquentielle et aucun téléchargement pendant la campagne."),
  );
}

function lastRunBlock(run) {
  const results = Array.isArray(run.results) ? run.results : [];
  const facts = modelFacts();
  const winners = arenaWinners(results, facts);
  const ranked = arenaRankedResults(results, facts);
  const compromise = winners.compromise;
  return h(
    "div",
    { class: "arena-last-run" },
    h(
      "strong",
      {},
      compromise ? `Meilleur compromis : ${compromise.model} · ${arenaDisplayScore(compromise, "compromise", facts)}/100` : "Arena terminée sans gagnant",
    ),
    h("span", {}, run.protocol === ARENA_OBJECTIVE_PROTOCOL ? `${text.ARENA_PROTOCOL_LABEL} · 6 vérifications reproductibles` : "Ancien protocole estimatif"),
    winners.successful_count
      ? h(
          "div",
          { class: "arena-winners" },
          text.arenaWinnerLines(facts, winners).map(([label, value]) => h("span", {}, `${label} : ${value}`)),
        )
      : h("p", {}, winners.unproven_count ? "Aucune preuve objective validée dans ce run : aucun gagnant." : "Aucun succès dans ce run."),
    h("small", {}, text.arenaReliabilityLine(winners)),
    ranked.map((entry, index) =>
      h(
        "div",
        { class: "arena-result-row" },
        h("span", {}, `${index + 1}. ${arenaWinnerLabel(entry, "", facts)}`),
        h("small", {}, entry.success === true ? entry.arena_objective?.summary || entry.arena_meta?.reason || "" : friendlyBenchmarkError(facts, entry)),
      ),
    ),
  );
}

function candidateCards() {
  const facts = modelFacts();
  return h(
    "div",
    { class: "arena-candidates" },
    arenaCandidates().map((entry, index) => {
      const installed = isOllamaModelInstalled(facts, entry.ref);
      return h(
        "div",
        { class: "arena-candidate" },
        h("strong", {}, modelTitle(entry)),
        h("span", {}, `${text.arenaRole(facts, entry, index)} · ${entry.ref}`),
        entry.reason ? h("small", {}, entry.reason) : null,
        installed
          ? h("button", { type: "button", "data-benchmark-model": entry.ref }, "Tester")
          : h("button", { type: "button", "data-install-model": entry.ref }, "Installer"),
      );
    }),
  );
}

function progressBlock() {
  return h(
    "div",
    { class: "arena-progress" },
    h("strong", {}, "Arena automatique en cours"),
    " ",
    h("p", {}, `Micro-test objectif : ${progress.done} / ${progress.refs.length} modèle(s) terminé(s).`),
    progress.refs.map((ref) => h("div", { class: "arena-result-row" }, h("span", {}, ref), h("small", {}, progress.lines.get(ref) || "en attente"))),
  );
}

export function renderArenaPanel() {
  const box = els.arenaBox;
  if (!readScan()) {
    setText(els.arenaState, "scan requis");
    setEmpty(box, true);
    fill(box, "Scanne un PC fixe, portable ou vieille config pour obtenir une sélection de modèles à comparer.");
    for (const button of [els.runArenaBtn, els.copyArenaBtn, els.clearArenaRunBtn]) setDisabled(button, true);
    setText(els.runArenaBtn, "2 modèles requis");
    return;
  }
  const preflight = arenaPreflightState();
  const run = readLastArenaRun();
  const busy = arenaBusy;
  setText(els.arenaState, busy ? "run en cours" : starterBenchmark() ? "preuve locale" : "à comparer");
  setEmpty(box, false);
  fill(box, busy && progress ? progressBlock() : [summaryBlock(preflight), preflightBlock(preflight), run ? lastRunBlock(run) : null, candidateCards()]);
  setText(els.runArenaBtn, preflight.can_run ? `Lancer Arena · ≤ ${preflight.budget_minutes} min` : "2 modèles requis");
  setDisabled(els.runArenaBtn, busy || !preflight.can_run);
  setDisabled(els.copyArenaBtn, busy);
  setDisabled(els.clearArenaRunBtn, busy || !run);
}

// Redrawn whenever the current benchmark changes, whoever measured it, and
// whenever the last campaign is written or emptied.
watchCurrentBenchmark(renderArenaPanel);
watchArenaRun(renderArenaPanel);

// Redrawn with a new scan or verdict: it ranks the catalog's models for this machine.
watchScan(renderArenaPanel);
watchCompatibility(renderArenaPanel);
