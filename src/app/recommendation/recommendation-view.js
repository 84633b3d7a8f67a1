// @ts-check
// The recommendation engine and the usage profiles on the page: the stored
// profile and run, the measured comparison of two candidates, the engine
// card that the prepare panel embeds, the profile packs and presets. A
// missing candidate is installed only through the normal install flow,
// after the user's click; the comparison itself never downloads.

import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { els } from "../shell/elements.js";
import { h } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { writeStorage } from "../shell/page-storage.js";
import { revealWorkspacePanel } from "../shell/navigation.js";
import { appendOperationLine, finishOperationMonitor, resetOperationConsole } from "../shell/operation-console.js";
import { RECOMMENDATION_RUN_KEY, TEST_PROFILES } from "../constants.js";
import { installedModelForPatterns, installedOllamaRefs, isOllamaModelInstalled, modelLabel } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds, estimatedModelSizeLabel } from "../ollama/model-budget.js";
import { actionableOllamaRef, defaultOllamaRuntime, effectiveModelMemoryGb, extractModels, hasUsableOllamaRuntime, modelRequiredVram } from "../ollama/model-scan-facts.js";
import { benchmarkTimedOut, friendlyBenchmarkError, friendlyOllamaError } from "../benchmark/benchmark-text.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { arenaProfileWinner } from "../arena/arena-scoring.js";
import { installRecommendedModel } from "../runtime/install-flow.js";
import { recommendedFacts } from "../ollama/recommended.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { errorLooksTimedOut } from "../arena/arena-text.js";
import { chooseBenchmarkModel } from "../benchmark/benchmark-model.js";
import { pageStore } from "../page-store.js";
import { showKeptBenchmark, readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import * as text from "./recommendation-text.js";
import { chooseUsageProfile, currentUsageProfile, readUsageProfileKey } from "./usage-profile.js";
import { saveBenchmarkHistoryEntry } from "../benchmark/benchmark-history-view.js";
import { frenchFigure } from "../shell/numbers.js";
import { isAmbitiousForLegacyModel, isConstrainedLegacyMachine, modelRecommendationScore } from "../machine-panel/machine-now.js";
import { modelFacts } from "../page-facts.js";
import { readScan } from "../machine/machine-slices.js";
import { readRecommendationRun } from "./recommendation-run.js";
import { handedIn } from "../shell/handed-in.js";
import { confidenceLabel } from "../shell/confidence-text.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("recommendation/recommendation-view", ["invalidateCapabilityPassport"]);
const above = handIns.use;
export const provideRecommendationViewNeighbours = handIns.provide;

const runWriter = pageStore.writer("recommendationRun");
// A comparison is going on; a second one is refused.
const busyWriter = pageStore.writer("recommendationEngineBusy");

export const evaluateRecommendationProof = (answer, profileKey) => text.evaluateRecommendationProof(answer, profileKey);
export const recommendationEnginePrompt = (profileKey) => text.recommendationEnginePrompt(profileKey);
export const recommendationResourceScore = (result) => text.recommendationResourceScore(result);
export const recommendationResultScore = (result, profileKey) => text.recommendationResultScore(result, profileKey, modelFacts());
export const demoRecommendationOutput = (profileKey) => text.demoRecommendationOutput(profileKey);

export { currentUsageProfile, readUsageProfileKey };

// Keeps the run in the page even when storage refuses it.
export function writeRecommendationRun(run) {
  runWriter.set(run || null);
  if (run) {
    writeStorage(RECOMMENDATION_RUN_KEY, JSON.stringify(run));
    return;
  }
  try {
    globalThis.localStorage?.removeItem(RECOMMENDATION_RUN_KEY);
  } catch {
    // Nothing of ours can be removed from a refused storage.
  }
}

export function recommendationRunMatchesCurrentMachine(run = readRecommendationRun()) {
  return text.recommendationRunMatchesMachine(run, readScan());
}

const hasSuccess = (ref) => successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), ref) !== null;

export function recommendationEngineCandidates(profileKey = readUsageProfileKey(), limit = 2) {
  const facts = modelFacts();
  return text.recommendationEngineCandidates(
    facts,
    profileKey,
    {
      catalog: extractModels(facts.compatibility),
      actionableRef: (model) => actionableOllamaRef(facts, model),
      recommendationScore: (model) => Number(modelRecommendationScore(model)) || 0,
      memoryGb: effectiveModelMemoryGb(facts.scan),
      requiredGb: modelRequiredVram,
      constrained: isConstrainedLegacyMachine(facts.scan) === true,
      ambitious: (model) => isAmbitiousForLegacyModel(model) === true,
      benchmarked: hasSuccess,
      installed: (ref) => isOllamaModelInstalled(facts, ref),
      label: modelLabel,
    },
    limit,
  );
}

export function recommendationCandidateResources(candidate) {
  return text.recommendationCandidateResources(readScan(), candidate, modelRequiredVram);
}

export function recommendationDecision(run = readRecommendationRun()) {
  return text.recommendationDecision(run, modelFacts());
}

export function recommendationReportSnapshot(run = readRecommendationRun()) {
  const facts = modelFacts();
  return text.recommendationReportSnapshot(run, facts.scan, facts);
}

// The run's decision when it was measured here for this profile.
function currentDecision(profileKey) {
  const run = readRecommendationRun();
  if (!run || run.profile !== profileKey || !recommendationRunMatchesCurrentMachine(run)) return null;
  return recommendationDecision(run);
}

export function usageProfileModelRef(profileKey = readUsageProfileKey()) {
  const profile = text.usageProfile(profileKey);
  const arena = readLastArenaRun();
  const arenaResults = Array.isArray(arena?.results) ? arena.results : [];
  const facts = modelFacts();
  return text.usageProfileModelRef(profile.key, {
    recommendationWinner: currentDecision(profile.key)?.winner?.model || "",
    arenaWinner: arenaProfileWinner(arenaResults, profile.arena, facts)?.model || "",
    compromiseWinner: arenaProfileWinner(arenaResults, "compromise", facts)?.model || "",
    topRecommendation: recommendedFacts().ref,
    firstInstalled: [...installedOllamaRefs(facts)][0] || "",
    installedForPatterns: (patterns, exclude) => installedModelForPatterns(facts, patterns, { exclude }),
    installed: (ref) => isOllamaModelInstalled(facts, ref),
  });
}

export function usageProfilePack(profileKey = readUsageProfileKey()) {
  const model = usageProfileModelRef(profileKey);
  return text.usageProfilePack(profileKey, {
    model,
    installed: Boolean(model) && isOllamaModelInstalled(modelFacts(), model),
    benchmarked: Boolean(model) && hasSuccess(model),
    scan: readScan(),
  });
}

function setInput(element, value) {
  if (element) element.value = value;
}

export function applyUsageProfile(key) {
  const profile = text.usageProfile(key);
  const test = TEST_PROFILES[profile.test] ?? TEST_PROFILES.simple;
  setInput(els.benchmarkPromptInput, test.prompt);
  setInput(els.chatPromptInput, profile.chat || test.prompt);
  setInput(els.chatModelInput, usageProfileModelRef(profile.key));
  chooseUsageProfile(profile.key);
  setStatus(`Profil ${profile.label} prêt`, "ok");
  return profile;
}

export function useUsageProfilePack(target) {
  const profile = applyUsageProfile(readUsageProfileKey());
  const pack = usageProfilePack(profile.key);
  const test = TEST_PROFILES[pack.test] ?? TEST_PROFILES.simple;
  if (target === "chat") {
    setInput(els.chatModelInput, pack.model);
    setInput(els.chatPromptInput, profile.chat || test.prompt);
    els.chatPromptInput?.focus();
    setStatus(`Pack ${profile.label} prêt pour le dialogue`, "ok");
  } else {
    chooseBenchmarkModel(pack.model);
    setInput(els.benchmarkPromptInput, test.prompt);
    setStatus(`Pack ${profile.label} prêt pour benchmark`, "ok");
  }
  return pack;
}

function refusal(message) {
  setStatus(message, "warn");
  return null;
}

function keepInHistory(record) {
  try {
    saveBenchmarkHistoryEntry(record);
  } catch (error) {
    appendOperationLine(errorText(error), "alerte");
  }
}

async function measureCandidate(candidate, profile, prompt) {
  const ref = candidate.ref;
  const facts = modelFacts();
  const timeout = Math.max(75, benchmarkTimeoutSeconds(facts, ref));
  const runtime = defaultOllamaRuntime(facts, ref);
  const resources = recommendationCandidateResources(candidate);
  appendOperationLine(`Test ${profile.label} : ${ref} · délai ${timeout} s`, "cmd");
  const request = {
    model: ref,
    prompt,
    timeout_seconds: timeout,
    protocol: text.RECOMMENDATION_PROTOCOL,
    ...(runtime === "wsl" ? { runtime: "wsl" } : {}),
  };
  const startedAt = Date.now();
  try {
    const answer = await backend.call("benchmark_ollama", { request });
    const entry = text.recommendationAnsweredEntry(
      { ...answer, runtime, machine_key: readScan()?.machine_key || answer?.machine_key || "" },
      profile.key,
      resources,
    );
    keepInHistory(entry);
    if (entry.success === true) {
      appendOperationLine(`${ref}: ${entry.recommendation_proof.summary}, ${frenchFigure(entry.estimated_tokens_per_second ?? 0)} tok/s`, "ok");
    } else {
      appendOperationLine(friendlyBenchmarkError(modelFacts(), entry), benchmarkTimedOut(entry) ? "alerte" : "erreur");
    }
    return entry;
  } catch (error) {
    const message = errorText(error) || "Recommendation Engine Ollama interrompu.";
    const now = Date.now();
    const entry = text.recommendationFailedEntry({
      ref,
      prompt,
      error: message,
      profileKey: profile.key,
      resources,
      elapsedMs: Math.max(0, now - startedAt),
      timedOut: errorLooksTimedOut(message),
      now,
    });
    // A declined consent is the user's answer, not a measurement.
    if (!message.includes("benchmark_cancelled_by_user")) keepInHistory(entry);
    appendOperationLine(`${ref}: ${friendlyOllamaError(message)}`, entry.timed_out ? "alerte" : "erreur");
    return entry;
  }
}

export async function runRecommendationEngine(profileKey = readUsageProfileKey()) {
  const profile = text.usageProfile(profileKey);
  const scan = readScan();
  if (!scan) return refusal("Scan requis avant la recommandation mesurée");
  if (!hasUsableOllamaRuntime(scan)) return refusal("Ollama requis avant de comparer les modèles");
  if (busyWriter.get()) return refusal("Recommendation Engine déjà en cours");
  const candidates = recommendationEngineCandidates(profile.key);
  if (candidates.length < 2) return refusal("Deux modèles compatibles et actionnables sont requis");

  busyWriter.set(true);
  try {
    setStatus(`Recommendation Engine ${profile.label} : préparation...`);
    resetOperationConsole(`Recommendation Engine v2 · ${profile.label}`);
    appendOperationLine(`Candidats : ${candidates.map((candidate) => candidate.ref).join(", ")}`, "info");
    const failed = new Map();
    for (const candidate of candidates) {
      if (isOllamaModelInstalled(modelFacts(), candidate.ref)) continue;
      appendOperationLine(`Installation consentie par le bouton : ${candidate.ref}`, "cmd");
      await installRecommendedModel(candidate.ref);
      if (!isOllamaModelInstalled(modelFacts(), candidate.ref)) {
        failed.set(
          candidate.ref,
          text.recommendationFailedEntry({
            ref: candidate.ref,
            prompt: "",
            error: "Modèle non confirmé après installation.",
            profileKey: profile.key,
            resources: recommendationCandidateResources(candidate),
            now: Date.now(),
          }),
        );
      }
    }
    resetOperationConsole(`Comparaison mesurée · ${profile.label}`);
    const prompt = text.recommendationEnginePrompt(profile.key);
    const results = [];
    for (const candidate of candidates) {
      const early = failed.get(candidate.ref);
      if (early) {
        results.push({ ...early, prompt });
        continue;
      }
      results.push(await measureCandidate(candidate, profile, prompt));
    }
    const run = text.recommendationRun({ profileKey: profile.key, prompt, candidates, scan: readScan(), results, now: Date.now() });
    const decision = recommendationDecision(run);
    // The views of the run, and with a winner those of the current
    // benchmark, redraw once.
    pageStore.batch(() => {
      writeRecommendationRun(run);
      if (!decision?.winner) return;
      above.invalidateCapabilityPassport();
      showKeptBenchmark(decision.winner);
    });
    finishOperationMonitor(decision?.winner ? "Recommandation mesurée" : "Comparaison sans gagnant");
    revealWorkspacePanel("tests", document.querySelector(".recommendation-engine-card") || els.prepareBox);
    setStatus(decision?.verdict || "Aucun modèle validé", decision?.winner ? "ok" : "warn");
    return run;
  } catch (error) {
    const message = friendlyOllamaError(errorText(error) || "Recommendation Engine interrompu.");
    appendOperationLine(message, "erreur");
    finishOperationMonitor("Comparaison sans gagnant");
    setStatus(message, "bad");
    return null;
  } finally {
    busyWriter.set(false);
  }
}

function candidateLine(candidate) {
  const installed = isOllamaModelInstalled(modelFacts(), candidate.ref);
  const resources = recommendationCandidateResources(candidate);
  return h(
    "div",
    { class: "recommendation-candidate" },
    h("strong", {}, candidate.ref),
    h("span", {}, installed ? "installé" : `à télécharger · ${estimatedModelSizeLabel(candidate.ref)}`),
    h(
      "small",
      {},
      `${resources.vram_required_q4_gb !== null ? `${frenchFigure(resources.vram_required_q4_gb)} Go VRAM Q4 estimés` : "VRAM à mesurer"} · ${resources.fit}`,
    ),
  );
}

function decisionBlock(decision) {
  return h(
    "div",
    { class: "recommendation-decision" },
    h("strong", {}, "Décision mesurée"),
    h("span", {}, decision.verdict),
    h("p", {}, decision.detail),
    decision.limits.map((limit) => h("small", {}, limit)),
    decision.ranked.map((result, index) => {
      const proof = result.recommendation_proof ?? {};
      const storage = result.resource_estimates?.storage_label || "stockage à confirmer";
      return h(
        "span",
        { class: "recommendation-rank" },
        `${index + 1}. ${result.model} · ${result.recommendation_score}/100 · ${proof.passed_count ?? 0}/${proof.total_count ?? 0} preuves · ${frenchFigure(result.estimated_tokens_per_second ?? 0)} tok/s · ${result.elapsed_ms ?? 0} ms · ${storage}`,
      );
    }),
    decision.winner ? h("button", { type: "button", "data-chat-model": decision.winner.model }, "Utiliser le gagnant") : null,
  );
}

// The engine card of a profile, as a node the prepare panel embeds.
export function renderRecommendationEngine(profileKey = readUsageProfileKey()) {
  const profile = text.usageProfile(profileKey);
  const candidates = recommendationEngineCandidates(profile.key);
  const run = readRecommendationRun();
  const decision = currentDecision(profile.key);
  const facts = modelFacts();
  const missing = candidates.filter((candidate) => !isOllamaModelInstalled(facts, candidate.ref)).length;
  const busy = busyWriter.get();
  const label = busy
    ? "Comparaison en cours..."
    : missing > 0
      ? `Installer ${missing} modèle(s), puis comparer`
      : `Lancer la comparaison (${candidates.length} modèles)`;
  return h(
    "div",
    { class: "recommendation-engine-card" },
    h("span", { class: "recommendation-kicker" }, "Comparaison par usage · moteur v2"),
    h("strong", {}, `Quel modèle pour le profil ${profile.label} ?`),
    h("p", {}, "Deux modèles passent le même test local. Kelvanor mesure la qualité, la vitesse et les ressources avant de proposer un gagnant."),
    h("span", { class: "recommendation-confidence" }, decision?.winner || decision ? `confiance ${confidenceLabel(decision.confidence)}` : "pas encore comparé"),
    candidates.length ? candidates.map(candidateLine) : h("p", {}, "Le scan et le catalogue doivent fournir au moins deux modèles actionnables."),
    decision ? decisionBlock(decision) : null,
    run && !decision ? h("small", {}, `Dernière décision obtenue pour ${run.profile_label || run.profile || "un autre profil"} ou une autre machine. Relance pour ce profil matériel.`) : null,
    h("button", { type: "button", "data-run-recommendation": profile.key, disabled: busy || candidates.length < 2 }, label),
    h(
      "small",
      {},
      `${missing > 0 ? `${missing} téléchargement(s) seront nécessaires après votre clic. ` : ""}Aucun modèle n'est supprimé automatiquement. La décision compare uniquement les candidats réellement testés sur cette machine.`,
    ),
  );
}
