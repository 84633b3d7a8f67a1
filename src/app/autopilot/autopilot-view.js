// @ts-check
// The "Optimiser les réglages" panel (Model Autopilot): three bounded tunings
// of the model in the benchmark field, each measured after its own native
// consent, scored for the usage profile. Nothing is applied until the user
// presses "Appliquer le profil"; campaign records stay out of the history.

import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { els } from "../shell/elements.js";
import { fill, h, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import { appendOperationLine, finishOperationMonitor, resetOperationConsole, setOperationFocus } from "../shell/operation-console.js";
import { isOllamaModelInstalledInScan, modelLabel, ollamaActionRef, sameOllamaModel } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { friendlyOllamaError } from "../benchmark/benchmark-text.js";
import { readUsageProfileKey } from "../recommendation/recommendation-view.js";
import { USAGE_PROFILES } from "../constants.js";
import { pageStore } from "../page-store.js";
import * as text from "./autopilot-text.js";
import { frenchFigure } from "../shell/numbers.js";
import { readModelAutopilotRun, recordAutopilotRun, watchModelAutopilotRun } from "./autopilot-run.js";
import { activeModelAutopilotProfile, modelAutopilotBindingKey, modelAutopilotTuningPayload, readStore, watchModelAutopilotProfiles, writeStore } from "./autopilot-profiles.js";
import { modelFacts } from "../page-facts.js";
import { readScan } from "../machine/machine-slices.js";
import { keepMeasuredBenchmark } from "../benchmark/benchmark-history-view.js";
import { readBenchmarkModel, watchBenchmarkModel } from "../benchmark/benchmark-model.js";
import { watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { watchScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("autopilot/autopilot-view", ["invalidateCapabilityPassport"]);
const above = handIns.use;
export const provideAutopilotViewNeighbours = handIns.provide;

export { activeModelAutopilotProfile, modelAutopilotBindingKey, modelAutopilotTuningPayload };

export const modelAutopilotTuningLabel = (tuning) => text.modelAutopilotTuningLabel(tuning);

function benchmarkModel() {
  return ollamaActionRef(modelFacts(), readBenchmarkModel().trim());
}

function installedSize(model) {
  const installed = readScan()?.installed_models;
  const record = (Array.isArray(installed) ? installed : []).find((item) => sameOllamaModel(modelLabel(item), model));
  return Number(record?.size_gb) || 0;
}

export function modelAutopilotCandidates(model = benchmarkModel()) {
  return text.modelAutopilotCandidates(readScan(), installedSize(model));
}

export function scoreModelAutopilotResults(results) {
  return text.scoreModelAutopilotResults(results, readUsageProfileKey());
}

function budgetOf(model) {
  const timeout = text.modelAutopilotTimeout(benchmarkTimeoutSeconds(modelFacts(), model));
  return { timeout, minutes: text.modelAutopilotBudgetMinutes(timeout) };
}

export function modelAutopilotSnapshot() {
  const model = benchmarkModel();
  const run = readModelAutopilotRun();
  const active = model ? activeModelAutopilotProfile(model) : null;
  return text.modelAutopilotSnapshot(run, active, { model, runtime: model ? defaultOllamaRuntime(modelFacts(), model) : "" });
}

async function measureProfile(model, runtime, candidate, timeout) {
  appendOperationLine(`${candidate.label} · ${text.modelAutopilotTuningLabel(candidate.tuning)}`, "cmd");
  setStatus(`Model Autopilot ${candidate.label} : ${model}...`);
  const request = {
    model,
    prompt: text.AUTOPILOT_PROMPT,
    timeout_seconds: timeout,
    protocol: text.AUTOPILOT_PROTOCOL,
    tuning: { ...candidate.tuning },
    ...(runtime === "wsl" ? { runtime: "wsl" } : {}),
  };
  const startedAt = Date.now();
  try {
    const answer = await backend.call("benchmark_ollama", { request });
    const demoAnswer = backend.isDemo
      ? {
          ...answer,
          output_preview: "AUTO-42 | VRAM | benchmark local.",
          estimated_tokens_per_second: Math.round(Number(answer?.estimated_tokens_per_second || 0) * text.AUTOPILOT_DEMO_SPEEDS[candidate.key] * 10) / 10,
        }
      : answer;
    const record = text.modelAutopilotRecord(demoAnswer, candidate, { machineKey: readScan()?.machine_key || "", runtime });
    if (record.success === true) appendOperationLine(`${candidate.label}: ${frenchFigure(record.estimated_tokens_per_second ?? 0)} tok/s`, "bench");
    else appendOperationLine(`${candidate.label}: ${friendlyOllamaError(record.error || "")}`, record.timed_out ? "alerte" : "erreur");
    return record;
  } catch (error) {
    const message = errorText(error) || "Model Autopilot interrompu.";
    const record = text.modelAutopilotFailedRecord(candidate, { model, error: message, elapsedMs: Math.max(0, Date.now() - startedAt) });
    appendOperationLine(`${candidate.label}: ${friendlyOllamaError(message)}`, record.timed_out ? "alerte" : "erreur");
    return record;
  }
}

export async function runModelAutopilot() {
  const model = benchmarkModel();
  if (!readScan() || !model || !isOllamaModelInstalledInScan(modelFacts(), model)) {
    setStatus("Model Autopilot exige un modèle déjà installé", "warn");
    renderModelAutopilot();
    return;
  }
  const candidates = modelAutopilotCandidates(model);
  const { timeout, minutes } = budgetOf(model);
  if (!askConfirmation(text.modelAutopilotConfirmationText(candidates.length, model, minutes))) {
    setStatus("Campagne Model Autopilot annulée", "warn");
    return;
  }
  const runtime = defaultOllamaRuntime(modelFacts(), model);
  let run = {
    schema: text.AUTOPILOT_PROTOCOL,
    model,
    runtime,
    running: true,
    measured_at: null,
    budget: { profiles: candidates.length, timeout_seconds_each: timeout, downloads: 0 },
    results: [],
    recommended: null,
  };
  pageStore.batch(() => {
    above.invalidateCapabilityPassport();
    recordAutopilotRun(run);
  });
  // Each step replaces the run in its slice, unless a new scan dropped it meanwhile.
  let shown = run;
  const advance = (next) => {
    if (readModelAutopilotRun() === shown) {
      recordAutopilotRun(next);
      shown = next;
    }
    run = next;
  };
  try {
    resetOperationConsole(`Model Autopilot · ${model}`);
    setOperationFocus(`Model Autopilot : ${model}`, [
      "Trois profils bornés, un seul modèle déjà installé.",
      "Aucun téléchargement et aucune modification silencieuse.",
      "Chaque test exige les métriques de l'API Ollama.",
    ]);
    for (const candidate of candidates) {
      const record = await measureProfile(model, runtime, candidate, timeout);
      advance({ ...run, results: [...run.results, record] });
    }
    const scored = scoreModelAutopilotResults(run.results);
    // Shown with the end of the campaign, below.
    run = { ...run, results: scored.results, recommended: scored.recommended, measured_at: new Date().toISOString() };
    if (run.recommended) {
      finishOperationMonitor("Model Autopilot terminé");
      setStatus(`${run.recommended.autopilot_label} recommandé, application manuelle requise`, "ok");
    } else {
      finishOperationMonitor("Model Autopilot sans profil valide");
      setStatus("Aucun profil Autopilot validé", "warn");
    }
  } catch (error) {
    const message = friendlyOllamaError(errorText(error) || "Model Autopilot interrompu.");
    appendOperationLine(message, "erreur");
    finishOperationMonitor("Model Autopilot sans profil valide");
    setStatus(message, "bad");
  } finally {
    advance({ ...run, running: false });
  }
}

export function applyModelAutopilotRecommendation() {
  const run = readModelAutopilotRun();
  const recommended = run?.recommended;
  if (!run || run.running || !recommended || recommended.success !== true) {
    setStatus("Aucun profil Model Autopilot valide à appliquer", "warn");
    return;
  }
  const active = text.modelAutopilotActiveProfile(recommended, new Date().toISOString());
  const machineKey = readScan()?.machine_key;
  const key = text.modelAutopilotBindingKey(machineKey, run.runtime, run.model);
  const store = text.storeWithAppliedProfile(readStore(), key, { machineKey, model: run.model, runtime: run.runtime, active });
  const record = { ...recommended, autopilot_applied: true };
  const written = pageStore.batch(() => {
    if (!writeStore(store)) return false;
    above.invalidateCapabilityPassport();
    keepMeasuredBenchmark(record);
    return true;
  });
  if (!written) {
    setStatus("Impossible d'enregistrer le profil Model Autopilot", "bad");
    return;
  }
  setStatus(`Profil ${active.label} appliqué à ${run.model} dans Kelvanor`, "ok");
}

export function rollbackModelAutopilotProfile() {
  const model = benchmarkModel();
  const after = model ? text.storeAfterRollback(readStore(), modelAutopilotBindingKey(model)) : null;
  if (!after) {
    setStatus("Aucun profil précédent à restaurer", "warn");
    return;
  }
  // A failed write leaves the stored binding as it was.
  pageStore.batch(() => {
    writeStore(after.store);
    above.invalidateCapabilityPassport();
  });
  setStatus(after.restored ? `Profil ${after.restored.label} restauré` : "Réglages Ollama par défaut restaurés", "ok");
}

function tile(label, value) {
  return h("div", { class: "autopilot-tile" }, h("span", {}, label), h("strong", {}, value));
}

function resultLine(record, recommended) {
  const winner = recommended && record === recommended;
  return h(
    "div",
    { class: "autopilot-result" },
    h("strong", {}, `${record.autopilot_label}${winner ? " · recommandé" : ""}`),
    h("span", {}, text.modelAutopilotTuningLabel(record.tuning)),
    h(
      "small",
      {},
      record.success === true
        ? `${frenchFigure(record.estimated_tokens_per_second ?? 0)} tok/s · score ${record.autopilot_score ?? 0}/100`
        : friendlyOllamaError(record.error || "Profil en échec"),
    ),
  );
}

function setButtons({ run, apply, applied, rollback }) {
  setDisabled(els.runModelAutopilotBtn, !run);
  setDisabled(els.applyModelAutopilotBtn, !apply);
  setText(els.applyModelAutopilotBtn, applied ? "Profil appliqué" : "Appliquer le profil");
  setDisabled(els.rollbackModelAutopilotBtn, !rollback);
}

function emptyState(label, message) {
  setText(els.modelAutopilotState, label);
  setEmpty(els.modelAutopilotBox, true);
  fill(els.modelAutopilotBox, message);
  setButtons({ run: false, apply: false, applied: false, rollback: false });
}

export function renderModelAutopilot() {
  const box = els.modelAutopilotBox;
  if (!box) return;
  setText(els.runModelAutopilotBtn, "Tester 3 profils");
  setText(els.rollbackModelAutopilotBtn, "Restaurer");
  const model = benchmarkModel();
  if (!readScan()) return emptyState("scan requis", "Scannez la machine avant de mesurer les réglages Ollama.");
  if (!model) return emptyState("choix du modèle requis", "Choisissez un modèle Ollama déjà installé dans Benchmark.");
  if (!isOllamaModelInstalledInScan(modelFacts(), model)) {
    return emptyState("modèle non installé", `${model} doit déjà être installé. Model Autopilot ne télécharge aucun modèle.`);
  }
  const run = readModelAutopilotRun() && sameOllamaModel(readModelAutopilotRun().model, model) ? readModelAutopilotRun() : null;
  const running = Boolean(readModelAutopilotRun()?.running);
  const binding = readStore().profiles[modelAutopilotBindingKey(model)];
  const active = activeModelAutopilotProfile(model);
  const recommended = run?.recommended?.success === true ? run.recommended : null;
  const applied = Boolean(recommended) && text.sameAutopilotProfile(active, recommended);
  const usage = USAGE_PROFILES[readUsageProfileKey()]?.label ?? "Polyvalent";
  const { minutes } = budgetOf(model);

  setText(els.modelAutopilotState, running ? "mesure en cours" : active ? "profil actif" : recommended ? "comparaison prête" : "prêt");
  setEmpty(box, false);
  fill(
    box,
    h(
      "strong",
      { class: "autopilot-headline" },
      running ? `Campagne en cours · ${model}` : recommended ? `${recommended.autopilot_label} recommandé pour le profil ${usage}` : `${model} prêt · trois réglages bornés`,
    ),
    h(
      "p",
      {},
      recommended
        ? `${text.modelAutopilotTuningLabel(recommended.tuning)} · mesure API Ollama · aucune application automatique.`
        : "Rapide, Équilibré et Qualité / contexte. Le modèle et sa quantification ne changent pas.",
    ),
    h("div", { class: "autopilot-tiles" }, tile("Profils", "3"), tile("Durée max", `${minutes} min`), tile("Téléchargement", "0")),
    active
      ? h("div", { class: "autopilot-active" }, h("strong", {}, `Actif dans Kelvanor · ${active.label}`), h("span", {}, text.modelAutopilotTuningLabel(active.tuning)))
      : null,
    (run?.results ?? []).map((record) => resultLine(record, recommended)),
  );
  setButtons({
    run: !running,
    apply: !running && Boolean(recommended) && !applied,
    applied,
    rollback: !running && binding?.rollback_available === true,
  });
}

// Drawn whenever the run or the applied profiles change, whoever changed them,
// and for the model in the benchmark field as the scan and the current
// benchmark judge it.
watchModelAutopilotRun(renderModelAutopilot);
watchModelAutopilotProfiles(renderModelAutopilot);
watchBenchmarkModel(renderModelAutopilot);
watchScan(renderModelAutopilot);
watchCurrentBenchmark(renderModelAutopilot);
