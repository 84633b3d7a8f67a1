// @ts-check
// The model to propose next: the preferred model command, the model of the
// moment picked from catalogue signals and the usage profile, and the
// three-step journey (analyse, test, prove). Pure readers of page state.
import { refsMatch } from "../machine/context.js";
import { normalizeOllamaRef } from "../ollama/model-refs.js";
import { TEST_MODEL, gpuDisplayLabel, isConstrainedLegacy, lower, memoryDisplayLabel, needsStarterProof, ollamaRuntimeLabel, runtimeFlags, vramOf } from "../machine/scan-facts.js";
import {
  compatibleEntries,
  isAmbitious,
  modelRecommendationScore,
  modelTitle,
  newEntries,
  topRecommendedModel,
  usableRef,
  verdictOf,
} from "./verdict.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export function runtimeCommand(ctx, ref) {
  const wsl = typeof ctx.defaultRuntimeIsWsl === "function" ? ctx.defaultRuntimeIsWsl(ref) : !runtimeFlags(ctx.scan).native && runtimeFlags(ctx.scan).wslOllama;
  return wsl ? "wsl.exe ollama" : "ollama";
}

export function preferredModelCommand(ctx, entries = compatibleEntries(verdictOf(ctx.compatibility))) {
  const top = topRecommendedModel(verdictOf(ctx.compatibility), ctx);
  const topRef = top ? usableRef(top, ctx) : "";
  if (topRef) {
    return {
      title: modelTitle(top) || topRef,
      ref: topRef,
      command: `${runtimeCommand(ctx, topRef)} run ${topRef}`,
      installed: ctx.isInstalledInScan(topRef),
      benchmarked: ctx.hasSuccessfulBenchmark(topRef),
    };
  }
  const first = entries.find((entry) => usableRef(entry, ctx));
  if (!first) return null;
  const ref = usableRef(first, ctx);
  return {
    title: modelTitle(first) || ref,
    ref,
    command: `${runtimeCommand(ctx, ref)} run ${ref}`,
    installed: ctx.isInstalled(ref) || ctx.isInstalling(ref),
    benchmarked: ctx.hasSuccessfulBenchmark(ref),
  };
}

function signalModels(ctx) {
  const signals = isObject(ctx.contentSignals) && isObject(ctx.contentSignals.signals) ? ctx.contentSignals.signals : {};
  return Array.isArray(signals.models) ? signals.models.filter(isObject) : [];
}

export function modelSignalText(entry, ctx) {
  const haystack = lower(`${modelTitle(entry)} ${usableRef(entry, ctx)}`);
  for (const signal of signalModels(ctx)) {
    const key = lower(signal.key);
    const head = lower(stringOnly(signal.label).split("/")[0]).trim();
    if ((key && haystack.includes(key)) || (head && haystack.includes(head))) {
      const name = stringOnly(signal.label) || stringOnly(signal.key);
      return finiteNumber(signal.count) !== null ? `${name} (${signal.count})` : name;
    }
  }
  return "";
}

function matchesNewModel(entry, ctx) {
  const title = lower(`${modelTitle(entry)} ${usableRef(entry, ctx)}`);
  return newEntries(verdictOf(ctx.compatibility)).some((item) => {
    const other = lower(`${modelTitle(item)} ${isObject(item) ? stringOnly(item.ollama) : ""}`);
    const head = (value) => value.split(":")[0].trim();
    return (head(other) && title.includes(head(other))) || (head(title) && other.includes(head(title)));
  });
}

export function modelOfMomentState(ctx) {
  const verdict = verdictOf(ctx.compatibility);
  const profile = ctx.profile;
  const top = topRecommendedModel(verdict, ctx);
  const topRef = top ? usableRef(top, ctx) : "";
  const legacy = isConstrainedLegacy(ctx.scan);
  const vram = vramOf(ctx.scan) ?? 0;
  let best = null;
  for (const entry of compatibleEntries(verdict)) {
    const ref = usableRef(entry, ctx);
    if (!ref) continue;
    const blob = lower(`${modelTitle(entry)} ${isObject(entry) ? stringOnly(entry.params) : ""} ${ref}`);
    const signal = modelSignalText(entry, ctx);
    const installed = ctx.isInstalled(ref) || ctx.isInstalling(ref);
    const benchmarked = ctx.hasSuccessfulBenchmark(ref);
    let score = modelRecommendationScore(entry, ctx);
    if (topRef && ref === topRef) score += 60;
    if (signal) score += 35;
    if (matchesNewModel(entry, ctx)) score += 20;
    if (profile.key === "portable" && /0\.6b|mini|3b|7b|8b|qwen|phi/.test(blob)) score += 30;
    if (needsStarterProof(ctx.scan) && ref === TEST_MODEL && !benchmarked) score += 130;
    if (legacy && isAmbitious(entry, ref)) score -= 95;
    if (profile.key === "memory" && blob.includes("hermes")) score += 30;
    if (profile.key === "code" && /qwen|deepseek|code|coder/.test(blob)) score += 25;
    if (profile.key === "french" && /mistral|qwen|hermes/.test(blob)) score += 20;
    if (installed) score += 18;
    if (benchmarked) score += 20;
    if (ref === TEST_MODEL && profile.key !== "portable" && !legacy) score -= 45;
    if (/\b(32b|70b|72b|109b|123b|235b)\b/.test(blob) && vram < 24) score -= 35;
    if (!best || score > best.score) best = { entry, ref, score, signal, installed, benchmarked };
  }
  const fallback = top || compatibleEntries(verdict)[0] || null;
  const model = best ? best.entry : fallback;
  const ref = best ? best.ref : fallback ? usableRef(fallback, ctx) : "";
  const signal = best ? best.signal : "";
  let reason = "Choix issu du diagnostic et des modèles compatibles.";
  if (signal) reason = `Signal catalogue : ${signal}.`;
  else if (profile.key === "portable") reason = "Profil vieux PC : priorité au modèle léger et mesurable.";
  return {
    model,
    ref,
    title: (model && modelTitle(model)) || "Après scan",
    installed: ref ? ctx.isInstalled(ref) || ctx.isInstalling(ref) : false,
    benchmarked: ref ? ctx.hasSuccessfulBenchmark(ref) : false,
    signal,
    reason,
    profile,
  };
}

export function momentButtonLabel(moment, ctx) {
  if (moment.installed && moment.benchmarked) return "Dialoguer";
  if (moment.installed) {
    if (ctx.isInstalling(moment.ref)) return "Téléchargement...";
    return ctx.benchmarkTimeLimitSeconds(moment.ref) > 45 ? "Préparer bench long" : "Préparer le test";
  }
  return "Installer";
}

export function benchmarkMachineKey(result) {
  if (!isObject(result)) return "";
  return (stringOnly(result.machine_key) || (isObject(result.machine) ? stringOnly(result.machine.machine_key) : "")).trim();
}

export function benchmarkMatchesCurrentMachine(result, ctx) {
  const key = benchmarkMachineKey(result);
  return key !== "" && isObject(ctx.scan) && key === stringOnly(ctx.scan.machine_key);
}

export function proofBenchmarkFingerprint(result, ctx) {
  if (!benchmarkMatchesCurrentMachine(result, ctx)) return "";
  const protocol = isObject(result.benchmark_protocol_v2) ? result.benchmark_protocol_v2 : {};
  const binding = isObject(protocol.binding) ? protocol.binding : {};
  const part = (value) => (value === undefined || value === null ? "" : String(value));
  return [
    benchmarkMachineKey(result),
    // Trimmed and lowered only, as every view normalises a reference: the
    // same benchmark gives the same fingerprint wherever it is computed.
    normalizeOllamaRef(result.model),
    part(result.created_at_ms ?? protocol.captured_at),
    part(result.estimated_tokens_per_second),
    part(result.elapsed_ms),
    part(binding.prompt_sha256),
    part(binding.runtime || result.runtime),
    part(binding.ollama_version),
  ].join("|");
}

function proofCardOf(result, ctx) {
  if (typeof ctx.proofCardFor === "function") return ctx.proofCardFor(result);
  return isObject(result.proof_card_v1) ? result.proof_card_v1 : null;
}

export function journeyProofBenchmark(ctx) {
  const top = topRecommendedModel(verdictOf(ctx.compatibility), ctx);
  const topRef = top ? usableRef(top, ctx) : "";
  const history = ctx.history || [];
  const lastOf = (ref) => (ref ? history.find((run) => run.success === true && refsMatch(run.model, ref)) : null);
  const candidates = [ctx.benchmark, lastOf(topRef), lastOf(TEST_MODEL), ...history.filter((run) => run.success === true)];
  for (const result of candidates) {
    if (!isObject(result) || result.success !== true || !benchmarkMatchesCurrentMachine(result, ctx)) continue;
    if (!isObject(result.benchmark_protocol_v2)) continue;
    const card = proofCardOf(result, ctx);
    if (card) return { result, card };
  }
  return null;
}

export const DECISION_STATUS_LABELS = {
  measurement_required: "mesure requise",
  measured: "mesuré",
  regression_to_confirm: "baisse à confirmer",
  regression_confirmed: "baisse confirmée",
  watch: "à surveiller",
  comparison_suspended: "comparaison suspendue",
  no_change: "configuration suffisante",
  action_recommended: "action utile",
};

export function decisionStatusLabel(status) {
  return DECISION_STATUS_LABELS[status] || stringOnly(status).replace(/_/g, " ");
}

// "<model> · <status>", the model said once when the status already begins
// with it ("qwen3:0.6b vérifie que…").
function testStepDetail(model, status) {
  if (model && status.startsWith(`${model} `)) return status;
  return `${model || "Modèle à déterminer"} · ${status}`;
}

export function essentialJourneyState(action, ctx) {
  const scan = ctx.scan;
  const proof = journeyProofBenchmark(ctx);
  const P = proof ? proof.result : null;
  const C = proof ? proof.card : null;
  const decisionOf = (result, card) =>
    (typeof ctx.measuredDecisionFor === "function" ? ctx.measuredDecisionFor(result) : result.measured_decision_v1) ||
    (isObject(card.decision) ? card.decision : null);
  const D = P ? decisionOf(P, C) : null;
  const top = topRecommendedModel(verdictOf(ctx.compatibility), ctx);
  const topRef = top ? usableRef(top, ctx) : "";
  // The step names the model its button acts on: the action's own model
  // before the recommended one, which may be another.
  const testModel = stringOnly(action.model) || topRef || ctx.flow.testModel;
  const nextModel = topRef || (P ? stringOnly(P.model) : "");
  const fingerprint = P ? proofBenchmarkFingerprint(P, ctx) : "";
  const kept = isObject(ctx.keptProof) ? ctx.keptProof : null;
  const proofKept = Boolean(C && fingerprint && kept && kept.fingerprint === fingerprint && (kept.copied || kept.shared));
  const cardField = (key) => (C && (isObject(C.model) ? stringOnly(C.model[key]) : stringOnly(C[key]))) || "";
  const rate = (value) => frenchFigure(finiteNumber(value) ?? 0);
  return {
    activeStep: !scan ? 1 : !C ? 2 : 3,
    scan: {
      complete: Boolean(scan),
      state: scan ? "Terminé" : ctx.analysisError ? "À relancer" : "À faire",
      detail: scan
        ? `${gpuDisplayLabel(scan)} · ${memoryDisplayLabel(scan)} · ${ollamaRuntimeLabel(scan)}`
        : ctx.analysisError || "Détecter CPU, RAM, GPU, VRAM, Ollama et modèles installés.",
      label: scan || ctx.analysisError ? "Relancer l'analyse" : "Analyser ce PC",
      command: "scan",
    },
    test: {
      complete: Boolean(C),
      locked: !scan,
      state: C ? "Mesuré" : scan ? "Prochaine action" : "En attente",
      detail: C
        ? `${stringOnly(P.model)} · ${rate(P.estimated_tokens_per_second)} tok/s · ${cardField("runtime") || stringOnly(P.runtime) || "runtime local"}`
        : scan
          ? testStepDetail(testModel, stringOnly(action.status))
          : "Kelvanor choisira le test utile après l'analyse.",
      label: C ? (refsMatch(nextModel, P.model) ? "Retester ce modèle" : "Tester le modèle suivant") : scan ? action.label : "Analyse requise",
      command: C ? "benchmark-recommended" : action.command,
      model: C ? nextModel : action.model,
    },
    proof: {
      complete: proofKept,
      locked: !C,
      state: proofKept ? "Conservée" : C ? "Prête" : "En attente",
      detail: C
        ? `${stringOnly(D?.headline) || "Décision mesurée"} · ${cardField("reference") || cardField("model_ref") || stringOnly(P.model)} · ${rate(C.tokens_per_second ?? P.estimated_tokens_per_second)} tok/s · SHA-256 calculé`
        : "La carte contiendra la machine, le runtime, le modèle, la mesure, la date, le SHA et ses limites.",
      label: C ? "Voir et partager la preuve" : "Mesure requise",
    },
    decision: D,
  };
}

export function decisionTrendText(decision) {
  const trend = isObject(decision?.trend) ? decision.trend : null;
  if (!trend) return "";
  const change = finiteNumber(trend.change_percent ?? trend.delta_percent);
  if (change === null) return stringOnly(trend.label);
  return `${stringOnly(trend.label)} · ${change > 0 ? "+" : ""}${change} %`;
}

export function decisionLimitText(decision) {
  const trend = isObject(decision?.trend) ? decision.trend : null;
  const limitations = Array.isArray(decision?.limitations) ? decision.limitations : [];
  return stringOnly(trend?.statement) || stringOnly(limitations[1]) || "Une variation mesurée ne démontre jamais automatiquement sa cause.";
}
