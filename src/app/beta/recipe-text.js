// @ts-check
// The beta recipe: one JSON evidence record of what the tester did (the
// guided first test, the report actions, the second model, the machine, the
// benchmark and the public release), the steps still missing and the status
// texts. Pure; the view gathers the page's state and writes the file.

import { successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { normalizeOllamaRef } from "../ollama/model-refs.js";
import { isObject, list, textOf } from "../shell/values.js";

export const RECIPE_FILE_NAME = "RECETTE-RESULTAT.json";
export const RECIPE_AUTOSAVE_MS = 700;
const RELEASE_FEED_PATH = "/static/downloads/local-tarvelo/release.json";



function numberOr(value, fallback) {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}


// The guided flow's flags, whether handed as the flow state or its flags.
function nativeFlow(flow) {
  const flags = isObject(flow?.flags) ? flow.flags : isObject(flow) ? flow : {};
  return {
    scan: flags.scanned === true,
    ollama_install_or_ready: flags.ollamaReady === true,
    qwen_install_or_ready: flags.modelReady === true,
    qwen_benchmark: flags.benchmarkReady === true,
    nivalune: flags.promptReady === true,
    dialogue: flags.chatReady === true,
    arena: flags.arenaReady === true,
    readiness_report: flags.reportReady === true,
  };
}

function benchmarkEvidence(benchmark) {
  if (!isObject(benchmark)) return null;
  return {
    model: textOf(benchmark.model),
    tokens_per_second: numberOr(benchmark.estimated_tokens_per_second ?? benchmark.tokens_per_second, 0),
    elapsed_ms: numberOr(benchmark.elapsed_ms, 0),
    execution_mode: textOf(benchmark.execution_mode) || "auto",
    runtime_processor: textOf(benchmark.runtime_processor) || "unknown",
    gpu_offload_percent: numberOr(benchmark.runtime_gpu_offload_percent ?? benchmark.gpu_offload_percent, 0),
    measurement_source: textOf(benchmark.measurement_source),
  };
}

function complete(recipe) {
  const { share_url: _url, ...reportFlags } = recipe.report;
  return (
    Object.values(recipe.native_flow).every((value) => value === true) &&
    Object.values(reportFlags).every((value) => value === true) &&
    recipe.second_model.ref !== "" &&
    (recipe.second_model.installed || recipe.second_model.benchmarked) &&
    recipe.release_freshness_ok === true
  );
}

// `inputs`: flow (the guided flow state), report (the readiness report),
// scan, proof (the release proof record), readinessProof, syncedMachineId,
// shareUrl, speedFor(ref), absolute(url), serviceOrigin, nowIso.
export function windowsRecipeEvidence(inputs) {
  const report = isObject(inputs.report) ? inputs.report : {};
  const machine = isObject(report.machine) ? report.machine : {};
  const scan = isObject(inputs.scan) ? inputs.scan : {};
  const proof = isObject(inputs.proof) ? inputs.proof : {};
  const kept = isObject(inputs.readinessProof) ? inputs.readinessProof : {};
  const recommended = isObject(report.recommended_model) ? report.recommended_model : {};
  const arena = isObject(report.arena) ? report.arena : {};
  const benchmark = isObject(report.benchmark) ? report.benchmark : null;
  const ref = textOf(recommended.ref);
  const shareUrl = textOf(inputs.shareUrl);
  const speed = ref ? inputs.speedFor(ref) : null;
  const recipe = {
    ok: false,
    tested_at: textOf(inputs.nowIso),
    tester: "",
    machine: textOf(machine.name) || textOf(machine.gpu),
    app_version: textOf(proof.app_version) || "0.1.1",
    release_channel: textOf(proof.channel) || "beta",
    platform: "linux",
    build_id: textOf(proof.build_id),
    release_freshness_ok: proof.freshness_ok === true,
    native_flow: nativeFlow(inputs.flow),
    second_model: {
      ref,
      installed: recommended.installed === true,
      benchmarked: recommended.benchmarked === true,
      tokens_per_second: typeof speed === "number" && Number.isFinite(speed) ? speed : null,
    },
    report: {
      has_score: report.score !== null && report.score !== undefined,
      has_best_model: Boolean(arena.compromise || arena.assistant || ref),
      has_speed: numberOr(benchmarkEvidence(benchmark)?.tokens_per_second, 0) !== 0,
      has_prompt: report.nivalune?.optimized === true,
      has_upgrade: list(report.upgrades).length > 0,
      has_next_actions: list(report.next).length > 0,
      copied: kept.copied === true,
      saved_account: kept.savedAccount === true && Boolean(inputs.syncedMachineId),
      shared: kept.shared === true && shareUrl !== "",
      share_url: shareUrl,
    },
    public_release: {
      name: textOf(proof.file_name),
      sha256: textOf(proof.sha256),
      url: proof.url ? inputs.absolute(textOf(proof.url)) : `${textOf(inputs.serviceOrigin)}${RELEASE_FEED_PATH}`,
    },
    machine_evidence: {
      cpu: textOf(machine.cpu),
      gpu: textOf(machine.gpu),
      os: textOf(machine.os),
      ram_gb: numberOr(scan.ram_gb, 0),
      vram_gb: numberOr(scan.vram_gb, 0),
    },
    benchmark_evidence: benchmarkEvidence(benchmark),
  };
  recipe.ok = complete(recipe);
  const missing = windowsRecipeMissingSteps(recipe);
  recipe.notes = recipe.ok ? "Recette générée depuis Kelvanor Local Tarvelo." : `Recette incomplète : ${missing.join(" ; ")}`;
  return recipe;
}

const FLOW_STEPS = [
  ["scan", "scanner le PC"],
  ["ollama_install_or_ready", "installer ou détecter Ollama"],
  ["qwen_install_or_ready", "installer qwen3:0.6b"],
  ["qwen_benchmark", "tester qwen3:0.6b"],
  ["nivalune", "optimiser le prompt avec Nivalune"],
  ["dialogue", "envoyer une question dans Dialogue local"],
  ["arena", "lancer Arena locale"],
  ["readiness_report", "afficher le rapport machine prête"],
];

const REPORT_STEPS = [
  ["has_score", "avoir un score"],
  ["has_best_model", "avoir un meilleur modèle ou un deuxième modèle"],
  ["has_speed", "avoir une vitesse benchmark"],
  ["has_prompt", "avoir un prompt optimisé"],
  ["has_upgrade", "avoir un upgrade utile"],
  ["has_next_actions", "avoir des prochaines actions"],
  ["copied", "cliquer Copier rapport"],
  ["saved_account", "cliquer Sauver compte"],
  ["shared", "cliquer Partager"],
];

export function windowsRecipeMissingSteps(recipe) {
  const flow = recipe?.native_flow ?? {};
  const second = recipe?.second_model ?? {};
  const report = recipe?.report ?? {};
  const steps = FLOW_STEPS.filter(([key]) => flow[key] !== true).map(([, label]) => label);
  const ref = textOf(second.ref);
  if (!ref) steps.push("obtenir un deuxième modèle recommandé");
  else if (second.installed !== true && second.benchmarked !== true) steps.push(`installer ou benchmarker ${ref}`);
  steps.push(...REPORT_STEPS.filter(([key]) => report[key] !== true).map(([, label]) => label));
  if (recipe?.release_freshness_ok !== true) steps.push("utiliser la dernière release publique");
  return steps;
}

export function windowsRecipeStatus(recipe, action) {
  if (recipe?.ok === true) return `Recette bêta complète ${action}`;
  return `Recette ${action}, encore à faire : ${windowsRecipeMissingSteps(recipe).slice(0, 4).join(" ; ")}`;
}

export function windowsRecipeStatusKind(recipe) {
  return recipe?.ok === true ? "ok" : "warn";
}

export function recipeJson(recipe) {
  return JSON.stringify(recipe, null, 2);
}

// The measured speed of `model`: the current benchmark when it succeeded for
// that model, else the first successful stored one; null without either.
export function benchmarkSpeedFor(model, current, history) {
  const ref = normalizeOllamaRef(model);
  if (!ref) return null;
  const found = successfulBenchmarkFor(current, Array.isArray(history) ? history : [], ref);
  const speed = found?.estimated_tokens_per_second;
  return typeof speed === "number" && Number.isFinite(speed) ? speed : null;
}

// One timer restarted by every call: `fire` runs once, `delayMs` after the
// last call. The clock is injected so tests need not wait.
export function createDebounce(fire, { delayMs = RECIPE_AUTOSAVE_MS, setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let handle = null;
  return () => {
    if (handle !== null) clearTimer(handle);
    handle = setTimer(() => {
      handle = null;
      fire();
    }, delayMs);
  };
}
