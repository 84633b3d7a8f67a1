// @ts-check
// The "Premier test IA locale" panel: a guide from the scan to the first
// measured answer of the starter model, then to the next useful model.

import { els } from "../shell/elements.js";
import { fill, h, setEmpty, setText } from "../shell/dom.js";
import { ollamaRuntimeLabel } from "../machine/scan-facts.js";
import { isOllamaModelInstalled, isOllamaModelInstalledInScan } from "../ollama/model-refs.js";
import { benchmarkTimeoutSeconds } from "../ollama/model-budget.js";
import { STARTER_MODEL, hasUsableOllamaRuntime, ollamaServerStopped } from "../ollama/model-scan-facts.js";
import { benchmarkMeasurementLabel } from "../benchmark/benchmark-text.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { modelInfo } from "../ollama/model-info.js";
import { recommendedFacts } from "../ollama/recommended.js";
import { firstTestReportText } from "./prepare-view.js";
import { frenchFigure } from "../shell/numbers.js";
import { modelFacts } from "../page-facts.js";
import { watchArenaRun } from "../arena/arena-run-store.js";
import { readCurrentBenchmark, watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan, watchCompatibility, watchScan } from "../machine/machine-slices.js";
import { watchRecommendationRun } from "../recommendation/recommendation-run.js";
import { watchModelInstalls } from "../runtime/model-installs.js";

const button = (label, attribute, value = "") => h("button", { type: "button", [attribute]: value }, label);

// The panel's state and its main actions, from what the page knows.
export function firstTestStage({ scanned, runtimeReady, stopped = false, installed, pulling = false, measured, slow, next }) {
  if (!scanned) return { state: "à lancer", actions: [button("Scanner ce PC", "data-run-scan")] };
  if (!runtimeReady && stopped) return { state: "Ollama arrêté", actions: [button("Relancer l'analyse", "data-run-analysis")] };
  if (!runtimeReady) return { state: "Ollama requis", actions: [button("Installer Ollama puis tester", "data-install-ollama")] };
  // The pull started here can be stopped here, as from the live console.
  if (!installed && pulling) return { state: "téléchargement en cours", actions: [button("Annuler", "data-cancel-guided-pull", STARTER_MODEL)] };
  if (!installed) return { state: "modèle à installer", actions: [button("Installer le modèle de test", "data-install-model", STARTER_MODEL)] };
  if (!measured) {
    return { state: "benchmark à lancer", actions: [button(slow ? "Préparer bench long" : "Préparer le benchmark", "data-benchmark-model", STARTER_MODEL)] };
  }
  const follow = !next.ref
    ? []
    : [next.installed ? button("Préparer la comparaison", "data-benchmark-model", next.ref) : button("Installer le modèle recommandé", "data-install-model", next.ref)];
  return {
    state: "test réussi",
    actions: [...follow, button("Copier le rapport", "data-copy-test-report"), button("Signaler un résultat", "data-focus-feedback")],
  };
}

function step(label, value) {
  return h("div", { class: "first-test-step" }, h("span", {}, label), h("strong", {}, value));
}

export function renderFirstTestPanel() {
  const box = els.firstTestBox;
  if (!box) return;
  const scan = readScan();
  const runtimeReady = Boolean(scan) && hasUsableOllamaRuntime(scan);
  const installed = isOllamaModelInstalled(modelFacts(), STARTER_MODEL);
  const measure = successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), STARTER_MODEL);
  const historical = Boolean(measure) && Boolean(scan) && !isOllamaModelInstalledInScan(modelFacts(), STARTER_MODEL);
  const recommended = recommendedFacts();
  const next = { ref: recommended.ref, installed: Boolean(recommended.ref) && isOllamaModelInstalled(modelFacts(), recommended.ref) };
  const stage = firstTestStage({
    scanned: Boolean(scan),
    runtimeReady,
    stopped: ollamaServerStopped(scan),
    installed,
    pulling: Boolean(modelFacts().installingModels[STARTER_MODEL]),
    measured: Boolean(measure),
    slow: benchmarkTimeoutSeconds(modelFacts(), STARTER_MODEL) > 45,
    next,
  });

  const steps = h(
    "div",
    { class: "first-test-steps" },
    step("Runtime IA", runtimeReady || ollamaServerStopped(scan) ? ollamaRuntimeLabel(scan) : scan ? "À installer" : "Scan requis"),
    step(
      "Modèle test",
      installed ? `${STARTER_MODEL} installé` : modelFacts().installingModels[STARTER_MODEL] ? "Téléchargement..." : runtimeReady ? "À télécharger" : "En attente d'Ollama",
    ),
    step(
      "Benchmark",
      measure
        ? `${historical ? "Historique · " : ""}${frenchFigure(measure.estimated_tokens_per_second ?? 0)} tok/s`
        : installed
          ? "Prêt à lancer"
          : "En attente du modèle",
    ),
  );

  const card = measure
    ? h(
        "div",
        { class: "first-test-card" },
        h("strong", {}, historical ? "Mesure historique" : "Test réussi"),
        h("span", {}, `${measure.elapsed_ms ?? 0} ms · ${frenchFigure(measure.estimated_tokens_per_second ?? 0)} tok/s · ${benchmarkMeasurementLabel(measure)}`),
        h("p", {}, String(measure.output_preview ?? "").trim() || "Réponse vide"),
      )
    : h("p", {}, `Objectif : obtenir une première preuve locale en lançant ${STARTER_MODEL}, puis mesurer une réponse courte.`);

  const info = recommended.ref ? modelInfo(modelFacts(), recommended.ref) : null;
  const nextBlock = info
    ? h(
        "div",
        { class: "first-test-next" },
        h("strong", {}, "Prochain modèle utile"),
        h("span", {}, `${recommended.title || recommended.ref} · ${info.strength}`),
        h("small", {}, `${info.fit} · ${info.limit}`),
      )
    : null;

  const notes = [];
  if (historical) {
    notes.push(
      `Cette mesure reste dans l'historique, mais le scan actuel ne détecte plus ${STARTER_MODEL} comme installé. Réinstalle le modèle avant de le retester.`,
    );
  }
  if (measure && measure !== readCurrentBenchmark()) notes.push(`Dernier benchmark affiché depuis l'historique : ${measure.model}.`);

  setText(els.firstTestState, stage.state);
  setEmpty(box, false);
  box.className = "first-test-box";
  fill(
    box,
    steps,
    card,
    nextBlock,
    notes.map((note) => h("small", { class: "first-test-note" }, note)),
    h("div", { class: "row-actions" }, stage.actions),
    h("pre", { id: "firstTestReportText", hidden: true }, firstTestReportText()),
  );
}

// Redrawn whenever the current benchmark changes, whoever measured it.
watchCurrentBenchmark(renderFirstTestPanel);

// Redrawn whenever a model is being pulled, installed or removed.
watchModelInstalls(renderFirstTestPanel);

// Redrawn whenever the arena's or the recommendation's run changes.
watchArenaRun(renderFirstTestPanel);
watchRecommendationRun(renderFirstTestPanel);

// Redrawn with a new scan or verdict: it ranks the catalog's models for this machine.
watchScan(renderFirstTestPanel);
watchCompatibility(renderFirstTestPanel);
