// @ts-check
// The first-run journey seen from the models: which steps are done, what to
// do next, the plain-text first-test report and the runtime readiness.
// `facts` carries what other views know (recommended model, arena, prompt
// optimizer, runtime label and evidence), so these stay pure.

import { isOllamaModelInstalled, isOllamaModelInstalledInScan, normalizeOllamaRef, sameOllamaModel } from "../ollama/model-refs.js";
import { formatGb, hasUsableOllamaRuntime, ollamaServerStopped, STARTER_MODEL } from "../ollama/model-scan-facts.js";
import { isCudaBenchmarkFailure } from "../benchmark/benchmark-text.js";
import { latestBenchmarkFor, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { frenchFigure } from "../shell/numbers.js";

function speedOf(result) {
  const value = result?.estimated_tokens_per_second;
  return value === undefined || value === null || value === "" ? "--" : frenchFigure(value);
}

/**
 * `state` is the model facts with the chat answer and the note the final
 * report put in the note area (and when it was made).
 * @param {import("../page-facts.js").ModelFacts & { chatResult?: any, reportGeneratedAt?: number, markdown?: string }} state
 * @param {any[]} history
 * @param {Record<string, any>} [facts]
 */
export function prepareFlowState(state, history, facts = {}) {
  const testModel = STARTER_MODEL;
  const recommended = facts.recommended || { ref: "", title: "" };
  const recRef = normalizeOllamaRef(recommended.ref);
  const scanned = Boolean(state?.scan);
  const ollamaReady = scanned && hasUsableOllamaRuntime(state.scan);
  const modelReady = isOllamaModelInstalledInScan(state, testModel);
  const testBenchmark = successfulBenchmarkFor(state?.benchmark, history, testModel);
  const benchmarkReady = testBenchmark !== null;
  const recInstalled = Boolean(recRef) && isOllamaModelInstalled(state, recRef);
  const recMeasured = Boolean(recRef) && successfulBenchmarkFor(state?.benchmark, history, recRef) !== null;
  const flags = {
    scanned,
    ollamaReady,
    ollamaStopped: scanned && ollamaServerStopped(state.scan),
    modelReady,
    benchmarkReady,
    recommendedReady: !recRef || recInstalled,
    recommendedBenchmarked: !recRef || !recInstalled || recMeasured,
    chatReady: state?.chatResult?.success === true,
    promptReady: Boolean(facts.promptReady),
    arenaReady: Boolean(facts.arenaReady),
    reportReady: Boolean(state?.reportGeneratedAt) && String(state?.markdown ?? "").trim() !== "",
  };
  const afterBench = (yes, no) => (flags.benchmarkReady ? yes : no);
  const steps = [
    ["scan", "Scan PC", flags.scanned, "machine détectée", "à lancer"],
    ["ollama", "Runtime IA", flags.ollamaReady, facts.runtimeLabel || "Ollama", flags.scanned ? "à installer" : "après scan"],
    ["model", "Modèle test", flags.modelReady, `${testModel} installé`, flags.ollamaReady ? "à télécharger" : "en attente"],
    ["benchmark", "Benchmark", flags.benchmarkReady, `${speedOf(testBenchmark)} tok/s`, flags.modelReady ? "à lancer" : "en attente"],
    ["recommended", "2e modèle", flags.recommendedReady, recRef ? `${recRef} prêt` : "non choisi", "à installer"],
    [
      "recommended-benchmark",
      "Comparaison",
      flags.recommendedBenchmarked,
      recInstalled && recMeasured ? "2e modèle mesuré" : "après installation",
      "à benchmarker",
    ],
    ["arena", "Arena", flags.arenaReady, "comparaison faite", afterBench("si 2 modèles", "après benchmark")],
    ["chat", "Dialogue", flags.chatReady, "réponse reçue", afterBench("optionnel", "après benchmark")],
    ["report", "Rapport", flags.reportReady, "Sarvolen prêt", afterBench("à générer", "en attente")],
    ["nivalune", "Nivalune", flags.promptReady, "prompt optimisé", afterBench("optionnel", "plus tard")],
  ].map(([key, label, ok, done, todo]) => ({ key, label, ok, text: ok ? done : todo }));

  let status;
  let next;
  if (!flags.scanned) [status, next] = ["scan requis", "Scanner la machine."];
  else if (!flags.ollamaReady) [status, next] = ["Ollama requis", "Installer Ollama, puis relancer le scan."];
  else if (!flags.modelReady) [status, next] = ["modèle requis", `Installer ${testModel}.`];
  else if (!flags.benchmarkReady) [status, next] = ["benchmark à lancer", `Lancer le benchmark ${testModel}.`];
  else if (!flags.recommendedReady) {
    [status, next] = ["2e modèle prêt", `Installer ${recRef} pour comparer un vrai modèle adapté à cette machine.`];
  } else if (!flags.recommendedBenchmarked) {
    [status, next] = ["comparaison prête", `Benchmarker ${recRef} pour mesurer le modèle conseillé sur cette machine.`];
  } else if (!flags.arenaReady && (facts.arenaCandidates ?? 0) >= 2) {
    [status, next] = ["Arena prête", "Comparer les modèles installés dans l'Arena locale."];
  } else if (!flags.reportReady) [status, next] = ["rapport prêt", "Générer le rapport final de cette machine."];
  else [status, next] = ["machine prête", "Sauvegarder ce PC ou tester un autre modèle."];

  return { testModel, flags, recommended: { ...recommended, ref: recRef, installed: recInstalled, measured: recMeasured }, testBenchmark, steps, status, next };
}

export function firstTestReportText(state, history, runtimeLabel = "") {
  const scan = state?.scan;
  const testModel = STARTER_MODEL;
  const current = state?.benchmark && sameOllamaModel(state.benchmark.model, testModel) ? state.benchmark : null;
  const benchmark = current || successfulBenchmarkFor(null, history, testModel);
  const installedInScan = isOllamaModelInstalledInScan(state, testModel);
  const word = installedInScan ? "Benchmark" : "Benchmark historique";
  const lines = [
    "Rapport premier test Kelvanor Local Tarvelo",
    "",
    `Machine: ${scan?.name || "non scannée"}`,
    `CPU: ${scan?.cpu_name || "non scanné"}`,
    `RAM: ${formatGb(scan?.ram_gb)}`,
    `GPU: ${scan?.gpu_name || "non scanné"}`,
    `VRAM: ${formatGb(scan?.vram_gb)}`,
    `Runtime IA: ${runtimeLabel || "non détecté"}`,
    `Modèle test: ${testModel} ${installedInScan ? "installé" : "non installé"}`,
    benchmark
      ? `${word}: ${benchmark.success ? "réussi" : "erreur"} - ${speedOf(benchmark)} tok/s - ${benchmark.elapsed_ms === undefined || benchmark.elapsed_ms === null ? "--" : frenchFigure(benchmark.elapsed_ms)} ms`
      : `${word}: non lancé`,
  ];
  if (benchmark?.output_preview) lines.push(`Réponse: ${benchmark.output_preview}`);
  lines.push("", "Prochaine étape: relancer le scan, sauvegarder ce PC ou tester un modèle plus ambitieux selon le diagnostic.");
  return lines.join("\n");
}

function tenth(value) {
  const number = Number(value);
  return Number.isFinite(number) ? Math.round(number * 10) / 10 : 0;
}

// `evidence` is the runtime evidence of the model's latest runs
// ({status, gpu_offload_percent}); `gpuExpected` tells whether a GPU should
// accelerate Ollama on this machine.
export function runtimeReadinessState(state, history, { model = STARTER_MODEL, evidence = null, gpuExpected = false } = {}) {
  if (!state?.scan) return { key: "unscanned", label: "À analyser", detail: "Aucun runtime vérifié.", tone: "neutral" };
  if (!hasUsableOllamaRuntime(state.scan)) {
    return { key: "missing", label: "Ollama absent", detail: "Installe le moteur local avant le test.", tone: "bad" };
  }
  const auto = latestBenchmarkFor(state.benchmark, history, model, { executionMode: "auto" });
  const rate = (result) => Number(result?.estimated_tokens_per_second) || 0;
  const offload = tenth(evidence?.gpu_offload_percent);
  if (auto?.success) {
    const t = frenchFigure(rate(auto));
    const status = evidence?.status;
    if (status === "gpu-proven") {
      return { key: "ready", label: "Accélération GPU observée", detail: `${t} tok/s · ${frenchFigure(offload)} % du modèle en VRAM selon Ollama /api/ps.`, tone: "ok", evidence };
    }
    if (status === "hybrid-proven") {
      return { key: "ready", label: "Exécution hybride observée", detail: `${t} tok/s · ${frenchFigure(offload)} % du modèle en VRAM, reste sur CPU.`, tone: "ok", evidence };
    }
    if (status === "cpu-proven") {
      return gpuExpected
        ? { key: "cpu-only", label: "Runtime automatique sur CPU", detail: `${t} tok/s · Ollama /api/ps observe 0 % du modèle en VRAM.`, tone: "warn", evidence }
        : { key: "ready", label: "Exécution CPU observée", detail: `${t} tok/s · Ollama /api/ps observe 0 % du modèle en VRAM.`, tone: "ok", evidence };
    }
    return {
      key: "ready",
      label: "Runtime automatique validé · GPU non prouvé",
      detail: `${t} tok/s, sans preuve d'allocation CPU/GPU renvoyée par Ollama /api/ps.`,
      tone: "warn",
      evidence,
    };
  }
  const cpuRuns = [...history, state.benchmark].filter(
    (entry) => entry?.success && entry.execution_mode === "cpu" && sameOllamaModel(entry.model, model),
  );
  if (cpuRuns.length) {
    const t = frenchFigure(rate(cpuRuns[0]));
    return gpuExpected
      ? {
          key: "cpu-only",
          label: "CPU validé · accélération GPU à vérifier",
          detail: `${t} tok/s sans GPU. Le modèle fonctionne ; pilote et backend restent à vérifier sans conclure trop vite.`,
          tone: "warn",
        }
      : { key: "ready", label: "Exécution CPU validée", detail: `${t} tok/s sur CPU. Aucun GPU accélérateur attendu n'est affirmé.`, tone: "ok" };
  }
  if (isCudaBenchmarkFailure(auto)) {
    return { key: "cuda-blocked", label: "GPU/CUDA bloqué", detail: "Reteste sans GPU pour isoler le pilote du reste de la machine.", tone: "bad" };
  }
  return { key: "untested", label: "À mesurer", detail: "Lance le modèle léger pour vérifier la chaîne locale.", tone: "neutral" };
}
