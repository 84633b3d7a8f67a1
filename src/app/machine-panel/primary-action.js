// @ts-check
// The page's one next step, first matching row wins. It only reads the flow
// of the model views and the verdict; running the step belongs to them.
import { runtimeDriverIntelligence } from "../doctor/doctor-runtime.js";
import { usableRef, topRecommendedModel, verdictOf, modelTitle } from "../verdict/verdict.js";
import { OLLAMA_STOPPED_TEXT } from "../ollama/model-scan-facts.js";

function action(key, label, detail, status, model = "") {
  return { key, command: key, label, detail, status, model };
}

export function primaryActionState(ctx) {
  const flow = ctx.flow;
  const testModel = flow.testModel;
  const readiness = ctx.runtimeReadiness(testModel);
  if (!flow.scanned && ctx.analysisError) {
    return action("scan-retry", "Relancer l'analyse", "scan interrompu", "Le scan n'a pas pu se terminer. Relance-le ; aucune installation ne sera lancée sans confirmation.");
  }
  if (!flow.scanned) return action("scan", "Scanner ce PC", "15 secondes", "Scan local : CPU, RAM, GPU, VRAM, stockage et Ollama.");
  // Installed with its server stopped: downloading it again would not start
  // it; the next scan after starting it moves on.
  if (!flow.ollamaReady && flow.ollamaStopped) return action("scan", "Relancer l'analyse", "Ollama arrêté", OLLAMA_STOPPED_TEXT);
  if (!flow.ollamaReady) {
    return action("install-ollama", "Installer Ollama puis tester", "moteur local", "Ollama manque : installe le moteur local, puis relance le scan.");
  }
  if (!flow.testModelInstalled) {
    return action("install-test-model", "Installer le modèle de test", testModel, `${testModel} vérifie que téléchargement, lancement et benchmark fonctionnent.`, testModel);
  }
  if (!flow.testBenchmarked && readiness && readiness.key === "cuda-blocked") {
    return action("benchmark-test-cpu", "Retester sans GPU", testModel, "Le test CPU dira si le blocage vient bien du pilote CUDA et non du modèle.", testModel);
  }
  if (!flow.testBenchmarked) {
    return action("benchmark-test", "Préparer le benchmark", testModel, "Ouvre le préflight. Le benchmark ne démarre qu'après un second clic explicite.", testModel);
  }
  if (readiness && readiness.key === "cpu-only") {
    const intelligence = runtimeDriverIntelligence(ctx);
    if (intelligence.remediation.recommended) {
      return action(
        "open-gpu-driver",
        "Vérifier le pilote GPU officiel",
        "CPU validé",
        `${intelligence.verdict.label}. Ouvre uniquement la page officielle, puis relance le benchmark automatique.`,
      );
    }
  }
  const top = topRecommendedModel(verdictOf(ctx.compatibility), ctx);
  const ref = top ? usableRef(top, ctx) : "";
  if (ref && !ctx.isInstalled(ref)) {
    return action("install-recommended", "Installer le modèle recommandé", ref, `${modelTitle(top) || ref} est le prochain modèle utile proposé par Kelvanor.`, ref);
  }
  if (ref && !ctx.hasSuccessfulBenchmark(ref)) {
    return action(
      "benchmark-recommended",
      "Préparer la comparaison",
      ref,
      "Le modèle conseillé est installé : vérifie son préflight, puis lance la mesure avec un second clic.",
      ref,
    );
  }
  if (!flow.arenaDone && ctx.arenaInstalledCandidates().length >= 2) {
    return action("arena", "Comparer les modèles", "Arena locale", "Le test marche : compare les modèles installés sur cette machine.");
  }
  if (!flow.reportGenerated) return action("report", "Générer le rapport final", "Sarvolen", "Preuve obtenue : génère le rapport final.");
  return action("save", "Sauvegarder ce PC", "rapport", "Preuve locale obtenue : sauvegarde ou compare un autre modèle.");
}

// What the primary button says while its action runs: the action itself,
// not the scan, when it pulls a model, tests, compares or writes the report.
/** @param {{ command?: string, model?: string } | null | undefined} work */
export function primaryBusyTexts(work) {
  const model = String(work?.model ?? "");
  switch (work?.command) {
    case "install-test":
    case "install-test-model":
    case "install-recommended":
      return { label: "Téléchargement en cours...", detail: model ? `installation de ${model}` : "installation du modèle" };
    case "prepare":
    case "install-ollama":
      return { label: "Préparation d'Ollama...", detail: "runtime puis nouvelle analyse" };
    case "benchmark-test":
    case "benchmark-recommended":
      return { label: "Préparation du benchmark...", detail: model || "modèle à mesurer" };
    case "benchmark-test-cpu":
      return { label: "Benchmark en cours...", detail: "retest CPU" };
    case "arena":
      return { label: "Arena en cours...", detail: "comparaison des modèles installés" };
    case "report":
      return { label: "Rapport en cours...", detail: "rapport final local" };
    case "save":
      return { label: "Synchronisation en cours...", detail: "compte Kelvanor" };
    case "open-gpu-driver":
      return { label: "Ouverture du pilote...", detail: "page officielle du fabricant" };
    default:
      return { label: "Analyse en cours...", detail: "détection matériel et modèles" };
  }
}
