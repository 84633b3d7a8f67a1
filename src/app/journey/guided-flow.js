// @ts-check
// The guided flow: one button walks through scan, runtime, test model,
// benchmark, second model, prompt, chat, arena and report, reading the
// page's state again before each step so a later run resumes where the user
// stopped. It never downloads the second model itself.

import { els } from "../shell/elements.js";
import { callLogged } from "../shell/call-logged.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { appendOperationLine, finishOperationMonitor, operationIsLive, resetOperationConsole } from "../shell/operation-console.js";
import { isOllamaModelInstalled, isOllamaModelInstalledInScan } from "../ollama/model-refs.js";
import { STARTER_MODEL } from "../ollama/model-scan-facts.js";
import { friendlyOllamaError } from "../benchmark/benchmark-text.js";
import { installRecommendedModel } from "../runtime/install-flow.js";
import { runBenchmark, setModelInputs } from "../benchmark/benchmark-view.js";
import { installOllamaRuntime } from "../runtime/runtime-install.js";
import { prepareFlowState, renderPreparePanel } from "./prepare-view.js";
import { showOptimizedPrompt, useNivalune } from "../nivalune/nivalune-view.js";
import { savePromptToLibrary } from "../nivalune/prompt-library-view.js";
import { runLocalChat } from "../chat/chat-view.js";
import { runAutomaticArena } from "../arena/arena-view.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import { arenaInstalledCandidates } from "../arena/arena-candidates.js";
import { checkCompatibility, scanMachine } from "../machine-panel/scan-actions.js";
import { generateFinalTarveloReport } from "../local-exports/memory-view.js";
import { modelFacts } from "../page-facts.js";
import { readCompatibility, readScan } from "../machine/machine-slices.js";

const DEFAULT_PROMPT = "Explique ce que cette machine peut faire tourner en IA locale.";
const DEFAULT_CHAT_PROMPT = "Explique en trois phrases ce que cette machine peut faire tourner en IA locale.";

function setInput(element, value) {
  if (element) element.value = value;
}

// The prepare panel follows the flow; its failure to redraw must not stop
// the flow nor hide what the flow's console says.
function redrawPreparePanel() {
  callLogged(renderPreparePanel);
}

async function runSteps() {
  const flow = () => prepareFlowState();
  if (!flow().flags.scanned) {
    appendOperationLine("Étape 1/9 : scan de la machine.", "cmd");
    await scanMachine();
  }
  if (readScan() && !readCompatibility()) {
    appendOperationLine("Étape 2/9 : diagnostic Kelvanor et modèles recommandés.", "cmd");
    await checkCompatibility();
  }
  if (!flow().flags.ollamaReady) {
    appendOperationLine("Ollama n'est pas prêt. L'assistant ouvre l'installation puis s'arrête ici.", "alerte");
    await installOllamaRuntime();
    redrawPreparePanel();
    return;
  }
  const model = STARTER_MODEL;
  if (!isOllamaModelInstalledInScan(modelFacts(), model)) {
    appendOperationLine(`Étape 3/9 : installation du modèle test ${model}.`, "cmd");
    await installRecommendedModel(model);
    if (!isOllamaModelInstalled(modelFacts(), model)) {
      appendOperationLine(`Le modèle ${model} n'est pas encore détecté. Relance le scan puis reprends l'assistant.`, "alerte");
      redrawPreparePanel();
      return;
    }
  }
  if (!flow().flags.benchmarkReady) {
    appendOperationLine(`Étape 4/9 : benchmark visible de ${model}.`, "cmd");
    setModelInputs(model);
    await runBenchmark();
  }
  const second = flow().recommended;
  if (!second?.ref) {
    appendOperationLine("Étape 5/9 : aucun deuxième modèle recommandé fiable pour l'instant.", "alerte");
  } else if (isOllamaModelInstalled(modelFacts(), second.ref)) {
    appendOperationLine(`Étape 5/9 : deuxième modèle recommandé déjà prêt (${second.ref}).`, "ok");
  } else {
    appendOperationLine(
      `Étape 5/9 : deuxième modèle recommandé proposé (${second.ref}). Clique sur le bouton dédié pour le télécharger sans lancer un gros téléchargement par surprise.`,
      "alerte",
    );
  }
  if (!flow().flags.promptReady) {
    appendOperationLine("Étape 6/9 : optimisation du prompt avec Nivalune local.", "cmd");
    const source = String(els.benchmarkPromptInput?.value ?? "").trim() || DEFAULT_PROMPT;
    setInput(els.nivaluneInput, source);
    const result = showOptimizedPrompt(source);
    useNivalune("chat");
    useNivalune("benchmark");
    savePromptToLibrary(result);
    appendOperationLine(`Nivalune : ${result.before.score}/100 -> ${result.after.score}/100.`, "ok");
  }
  if (!flow().flags.chatReady) {
    appendOperationLine("Étape 7/9 : dialogue local préparé avec le prompt optimisé.", "ok");
    setInput(els.chatModelInput, model);
    if (!String(els.chatPromptInput?.value ?? "").trim()) setInput(els.chatPromptInput, DEFAULT_CHAT_PROMPT);
    await runLocalChat();
  }
  const arena = readLastArenaRun();
  if (!(Array.isArray(arena?.results) && arena.results.length > 0)) {
    if (arenaInstalledCandidates().length >= 2) {
      appendOperationLine("Étape 8/9 : Arena locale automatique sur les modèles installés.", "cmd");
      await runAutomaticArena();
    } else {
      appendOperationLine("Étape 8/9 : Arena locale sautée, il faut au moins deux modèles installés.", "alerte");
    }
  }
  if (!flow().flags.reportReady) {
    appendOperationLine("Étape 9/9 : génération du rapport final Sarvolen.", "cmd");
    await generateFinalTarveloReport();
    appendOperationLine("Rapport final prêt : score, benchmark, Nivalune, Arena et recommandations.", "ok");
  }
  redrawPreparePanel();
}

export async function prepareLocalAiFlow() {
  const buttons = [els.preparePanelBtn, els.prepareBtn].filter(Boolean);
  for (const button of buttons) button.disabled = true;
  try {
    resetOperationConsole("Assistant local : parcours tarvelo complet");
    appendOperationLine("Objectif : scan, Ollama, modèle test, benchmark, 2e modèle recommandé, Nivalune, dialogue local, Arena et rapport.", "info");
    await runSteps();
    // The flow's own steps end their monitors; the flow ends its own, so it
    // does not stay live above every panel once it stopped.
    if (operationIsLive()) finishOperationMonitor("Assistant local terminé");
  } catch (error) {
    const message = friendlyOllamaError(errorText(error) || "Assistant local interrompu.");
    appendOperationLine(message, "erreur");
    finishOperationMonitor("Assistant local interrompu");
    setStatus(message, "bad");
  } finally {
    for (const button of buttons) button.disabled = false;
  }
}
