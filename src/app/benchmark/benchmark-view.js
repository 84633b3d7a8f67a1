// @ts-check
// The benchmark panel: one consented measurement of an installed model, its
// result card and its console lines. A declined consent is a cancellation:
// the panel goes back to what it showed and nothing is recorded.

import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { modelFacts } from "../page-facts.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { BENCHMARK_CANCELLED_BY_USER } from "../constants.js";
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { nextFrame, revealWorkspacePanel } from "../shell/navigation.js";
import {
  appendOperationLine,
  finishOperationMonitor,
  resetOperationConsole,
  setOperationFocus,
  titleOperationMonitor,
} from "../shell/operation-console.js";
import { isOllamaModelInstalled, isOllamaModelInstalling, ollamaActionRef } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import {
  benchmarkCardLines,
  benchmarkConsoleLines,
  benchmarkOutcomeLabel,
  benchmarkPreparedPrompt,
  benchmarkTimedOut,
  errorMeansTimeout,
  friendlyBenchmarkError,
  isCudaBenchmarkFailure,
} from "./benchmark-text.js";
import { installRecommendedModel } from "../runtime/install-flow.js";
import { pageStore } from "../page-store.js";
import { readCurrentBenchmark, watchCurrentBenchmark } from "./current-benchmark.js";
import { chooseBenchmarkModel, chooseBenchmarkModelInField, readBenchmarkModel } from "./benchmark-model.js";
import { readScan, recordOllamaAnswer } from "../machine/machine-slices.js";
import { keepMeasuredBenchmark } from "./benchmark-history-view.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("benchmark/benchmark-view", [
  "recordActivationMilestone",
  "attachBenchmarkEvidence",
  "invalidateCapabilityPassport",
  "activeModelAutopilotProfile",
  "modelAutopilotTuningPayload",
]);
const above = handIns.use;
export const provideBenchmarkViewNeighbours = handIns.provide;

// A benchmark run is going on; a second click waits for it.
let benchmarkBusy = false;

export const BENCHMARK_PROTOCOL_V2 = "kelvanor.benchmark_protocol.v2";

// The views that draw for the benchmark field follow its slice.
export function setModelInputs(model) {
  chooseBenchmarkModel(model);
  if (els.chatModelInput) els.chatModelInput.value = model;
}

function activeProfile(model, forceCpu) {
  if (forceCpu) return null;
  const profile = above.activeModelAutopilotProfile(model);
  return profile && typeof profile === "object" ? profile : null;
}

// The active tuning of the model, as the autopilot hands it out.
function tuningOf(profile, model) {
  if (!profile) return null;
  return above.modelAutopilotTuningPayload(model)?.tuning ?? null;
}

function focusLines(profile, forceCpu, timeout) {
  return [
    "Aucune mesure ne démarre avant votre validation dans la boîte de dialogue native.",
    forceCpu ? "Ollama force num_gpu=0 pour isoler le pilote GPU." : "Ollama reçoit un prompt court.",
    profile ? `Profil actif : ${profile.label || profile.key || ""} · ${profile.tuning_label || ""}.` : "Réglages Ollama par défaut.",
    timeout > 45
      ? `Modèle lourd détecté : fenêtre de mesure étendue à ${timeout} secondes.`
      : "Fenêtre de mesure courte : 45 secondes.",
    "Le résultat séparera chargement, préremplissage et débit de génération quand l'API Ollama les expose.",
    "Reste sur cet écran : le suivi direct apparaît ici.",
  ];
}

// The record stamped with its proof documents. A stamping failure (no digest
// facility) keeps the measured record as it came, and says why it carries
// no proof: the measurement itself is not lost.
async function attachEvidence(record, prompt, runtime, forceCpu) {
  try {
    const attached = await above.attachBenchmarkEvidence(record, { prompt, runtime, force_cpu: forceCpu });
    return { record: attached && typeof attached === "object" ? attached : record, failure: "" };
  } catch (error) {
    const failure = `Preuve benchmark non attachée : ${errorText(error) || "erreur inconnue"}`;
    appendOperationLine(failure, "alerte");
    return { record, failure };
  }
}

function withStampFailure(text, failure) {
  return failure ? `${text} · ${failure}` : text;
}

function keepResultBox() {
  const box = els.benchmarkResult;
  if (!box) return () => {};
  const className = box.className;
  const children = Array.from(box.childNodes, (node) => node.cloneNode(true));
  return () => {
    box.className = className;
    box.replaceChildren(...children);
  };
}

// The views of the current benchmark redraw once the record is kept in the
// history too, since several read both.
function storeRecord(record) {
  pageStore.batch(() => keepRecord(record));
}

function keepRecord(record) {
  above.invalidateCapabilityPassport();
  appendBenchmarkToConsole(record);
  keepMeasuredBenchmark(record);
}

// Callers also pass a `source` label (guided flow, CPU retry); it is not used.
export async function runBenchmark({ forceCpu = false } = {}) {
  if (benchmarkBusy) {
    setStatus("Un benchmark est déjà en cours", "warn");
    return;
  }
  chooseBenchmarkModelInField();
  const model = ollamaActionRef(modelFacts(), readBenchmarkModel().trim());
  if (!model) {
    setStatus("Modele Ollama requis pour benchmark", "bad");
    return;
  }
  setModelInputs(model);
  if (isOllamaModelInstalling(modelFacts(), model)) {
    const text = `${model} est encore en téléchargement. Attends la fin du pull avant de lancer le benchmark.`;
    appendOperationLine(text, "alerte");
    titleOperationMonitor("Téléchargement en cours");
    setStatus(text, "warn");
    return;
  }
  if (!isOllamaModelInstalled(modelFacts(), model)) {
    appendOperationLine(`${model} n'est pas encore installé. Kelvanor l'installe avant de lancer le benchmark.`, "info");
    setStatus(`Installation préalable de ${model}...`);
    // A download the user cancelled has said so; the benchmark just stops.
    if ((await installRecommendedModel(model)) === "cancelled") return;
    if (!isOllamaModelInstalled(modelFacts(), model)) {
      const text = `${model} n'est pas confirmé dans Ollama. Relance le scan ou termine le téléchargement avant le benchmark.`;
      appendOperationLine(text, "erreur");
      setStatus(text, "bad");
      return;
    }
  }

  benchmarkBusy = true;
  if (els.benchmarkBtn) els.benchmarkBtn.disabled = true;
  const runtime = defaultOllamaRuntime(modelFacts(), model);
  const profile = activeProfile(model, forceCpu);
  const tuning = tuningOf(profile, model);
  const timeout = benchmarkTimeoutSeconds(modelFacts(), model);
  const prompt = String(els.benchmarkPromptInput?.value ?? "").trim();
  const restoreResultBox = keepResultBox();
  const kind = forceCpu ? "Retest CPU" : "Benchmark Ollama";
  const profileFields = { autopilot_active_profile: profile?.key || "", tuning };
  try {
    resetOperationConsole(`${kind} préparé : ${model}`);
    setOperationFocus(`Confirmation système requise : ${model}`, focusLines(profile, forceCpu, timeout));
    if (timeout > 45) {
      appendOperationLine(`Modèle lourd : Kelvanor autorise ${timeout} secondes pour le chargement et l'offload RAM.`, "alerte");
    }
    appendOperationLine(`Prompt : ${prompt || "prompt court par défaut"}`, "info");
    if (els.benchmarkResult) {
      els.benchmarkResult.className = "sync-result";
      els.benchmarkResult.textContent = "En attente de la confirmation système native...";
    }
    setStatus(`Confirme le ${forceCpu ? "retest CPU" : "benchmark"} ${model} dans la boîte de dialogue système`, "warn");

    const startedAt = Date.now();
    let result;
    let failure = null;
    try {
      const request = {
        model,
        prompt,
        timeout_seconds: timeout,
        force_cpu: forceCpu,
        protocol: BENCHMARK_PROTOCOL_V2,
        ...(tuning ? { tuning } : {}),
        ...(runtime === "wsl" ? { runtime: "wsl" } : {}),
      };
      result = await backend.call("benchmark_ollama", { request });
    } catch (error) {
      failure = errorText(error) || "Benchmark Ollama interrompu.";
    }
    recordOllamaAnswer(failure ?? "");

    if (failure === null) {
      const { record, failure: stampFailure } = await attachEvidence(
        {
          ...result,
          machine_key: readScan()?.machine_key || result?.machine_key || "",
          runtime,
          execution_mode: result?.execution_mode || (forceCpu ? "cpu" : "auto"),
          ...profileFields,
        },
        prompt,
        runtime,
        forceCpu,
      );
      pageStore.batch(() => {
        keepRecord(record);
        if (record.success === true) above.recordActivationMilestone("first_benchmark_success");
      });
      const outcome = benchmarkOutcomeLabel(record);
      finishOperationMonitor(outcome);
      const tone = record.success ? "ok" : benchmarkTimedOut(record) ? "warn" : "bad";
      setStatus(withStampFailure(outcome, stampFailure), stampFailure && tone === "ok" ? "warn" : tone);
      return;
    }

    if (failure.includes(BENCHMARK_CANCELLED_BY_USER)) {
      restoreResultBox();
      appendOperationLine(`Benchmark annulé avant exécution : ${model}`, "info");
      finishOperationMonitor("Benchmark annulé avant exécution");
      setStatus("Benchmark annulé dans la boîte de dialogue système", "warn");
      return;
    }

    const { record, failure: stampFailure } = await attachEvidence(
      {
        model,
        prompt: benchmarkPreparedPrompt(prompt, BENCHMARK_PROOF_ENGINE.STANDARD_PROMPT),
        elapsed_ms: Math.max(0, Date.now() - startedAt),
        estimated_tokens: 0,
        estimated_tokens_per_second: 0,
        success: false,
        timed_out: errorMeansTimeout(failure),
        output_preview: "",
        error: failure,
        runtime,
        execution_mode: forceCpu ? "cpu" : "auto",
        machine_key: readScan()?.machine_key || "",
        measurement_source: "unavailable",
        ...profileFields,
      },
      prompt,
      runtime,
      forceCpu,
    );
    storeRecord(record);
    finishOperationMonitor(benchmarkOutcomeLabel(record));
    setStatus(withStampFailure(friendlyBenchmarkError(modelFacts(), record), stampFailure), record.timed_out ? "warn" : "bad");
  } finally {
    benchmarkBusy = false;
    if (els.benchmarkBtn) els.benchmarkBtn.disabled = false;
  }
}

export function appendBenchmarkToConsole(record) {
  for (const line of benchmarkConsoleLines(modelFacts(), record)) appendOperationLine(line.text, line.kind);
}

function cardButton(text, attribute, value) {
  const node = document.createElement("button");
  node.type = "button";
  node.textContent = text;
  node.setAttribute(attribute, value);
  return node;
}

export function renderBenchmark(record) {
  const box = els.benchmarkResult;
  if (!box || !record) return;
  const [title, ...lines] = benchmarkCardLines(modelFacts(), record);
  const card = document.createElement("div");
  card.className = `benchmark-card ${record.success ? "is-success" : "is-failure"}`;
  const heading = document.createElement("strong");
  heading.textContent = title;
  card.append(heading);
  const last = lines.length - 1;
  lines.forEach((text, index) => {
    const line = document.createElement(index === last ? "p" : "span");
    line.className = index === last ? "benchmark-card-output" : "benchmark-card-line";
    line.textContent = text;
    card.append(line);
  });
  const actions = document.createElement("div");
  actions.className = "row-actions benchmark-card-actions";
  const model = ollamaActionRef(modelFacts(), record.model);
  if (model) {
    actions.append(
      cardButton("Garder", "data-keep-installed-model", model),
      cardButton("Supprimer", "data-delete-model", model),
      cardButton("Comparer", "data-post-install-arena", model),
    );
  }
  actions.append(cardButton("Copier le rapport", "data-copy-test-report", ""), cardButton("Signaler un résultat", "data-focus-feedback", ""));
  if (isCudaBenchmarkFailure(record)) actions.append(cardButton("Retester sans GPU", "data-retry-benchmark-cpu", model));
  box.className = "sync-result";
  box.replaceChildren(card, actions);
}

// A model card's benchmark button: the panel is made ready on that model and
// the user starts the test, which then asks for the native consent.
export function prepareBenchmarkForConsent(value) {
  const model = ollamaActionRef(modelFacts(), value);
  if (!model) {
    setStatus("Modèle Ollama requis pour préparer le benchmark", "bad");
    return false;
  }
  setModelInputs(model);
  const panel = els.benchmarkPanel;
  if (panel) revealWorkspacePanel("tests", panel);
  setStatus(
    `${model} prêt dans Mesurer un modèle. Vérifie le runtime et la durée, puis clique sur le bouton de test pour lancer le benchmark.`,
    "ok",
  );
  if (panel) {
    nextFrame(() => {
      panel.classList.add("feature-focus-pulse");
      setTimeout(() => {
        els.benchmarkBtn?.focus({ preventScroll: true });
        panel.classList.remove("feature-focus-pulse");
      }, 280);
    });
  }
  return true;
}

// The card draws the current benchmark, whoever measured, showed or restored it.
function renderCurrentBenchmark() {
  const record = readCurrentBenchmark();
  if (record) renderBenchmark(record);
}
watchCurrentBenchmark(renderCurrentBenchmark);
