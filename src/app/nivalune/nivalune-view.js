// @ts-check
// The "Nivalune local" panel: improves a prompt with the local template,
// shows both grid scores and sends the result on. The result shown is a
// slice the panel draws; its read-only text area is what every reader takes
// the prompt from.

import { els } from "../shell/elements.js";
import { h, fill } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { nextFrame, revealWorkspacePanel } from "../shell/navigation.js";
import { nivaluneModelContext } from "./nivalune-target.js";
import { appendMemoryNote } from "../ollama/memory-note.js";
import { nivaluneMarkdown as resultMarkdown, nivaluneOptimize as optimize } from "./nivalune-text.js";
import { savePromptToLibrary } from "./prompt-library-view.js";
import { NIVALUNE_OUTPUT_ID, currentNivaluneResult } from "./nivalune-result.js";
import { pageStore } from "../page-store.js";
import { watchNivaluneResult } from "./nivalune-slices.js";

const OUTPUT_ID = NIVALUNE_OUTPUT_ID;
const EMPTY_TEXT = "Nivalune transforme un prompt flou en instruction claire pour Qwen, Hermes, Llama ou Mistral.";
const SOURCES = {
  chat: { field: () => els.chatPromptInput, label: "Dialogue" },
  benchmark: { field: () => els.benchmarkPromptInput, label: "Benchmark" },
};
const TARGETS = {
  chat: { field: () => els.chatPromptInput, panel: () => els.chatPanel, tab: "assistant", label: "Dialogue local" },
  benchmark: { field: () => els.benchmarkPromptInput, panel: () => els.benchmarkPanel, tab: "tests", label: "Benchmark" },
};

function trimmedValue(field) {
  return String(field?.value ?? "").trim();
}

export function nivaluneOptimize(text) {
  return optimize(text, nivaluneModelContext(), Date.now());
}

function setActions(enabled) {
  for (const button of [els.nivaluneUseBenchmarkBtn, els.nivaluneUseChatBtn, els.nivaluneSaveMemoryBtn]) {
    if (button) button.disabled = !enabled;
  }
}

function scoreBox(label, value) {
  return h("div", { class: "nivalune-score" }, h("span", {}, label), h("strong", {}, value));
}

const shownWriter = pageStore.writer("nivaluneResult");

// Shows `result`, or the empty panel for null: the automation hook's hand-out
// for a result it made itself.
export function renderNivalune(result = null) {
  shownWriter.set(result ?? null);
}

// Optimizes `text` and shows the result in the panel; answers the result.
/** @param {string} text */
export function showOptimizedPrompt(text) {
  const result = nivaluneOptimize(text);
  shownWriter.set(result);
  return result;
}

export function clearNivalune() {
  shownWriter.set(null);
}

function drawNivalune() {
  const result = shownWriter.get();
  const box = els.nivaluneResult;
  if (!result) {
    if (els.nivaluneState) els.nivaluneState.textContent = "prêt";
    if (box) {
      box.className = "nivalune-result empty";
      box.textContent = EMPTY_TEXT;
    }
    setActions(false);
    return;
  }
  if (els.nivaluneState) els.nivaluneState.textContent = `Grille ${result.after.score}/100`;
  if (box) {
    const output = h("textarea", { id: OUTPUT_ID, readonly: true, rows: 12 });
    output.value = result.optimized;
    const issues = result.before.issues.length ? result.before.issues : ["Prompt déjà exploitable."];
    box.className = "nivalune-result";
    fill(
      box,
      h(
        "div",
        { class: "nivalune-scores" },
        scoreBox("Avant · grille", `${result.before.score}/100`),
        scoreBox("Après · grille", `${result.after.score}/100`),
        scoreBox("Modèle", result.model),
      ),
      h(
        "p",
        { class: "nivalune-note" },
        h("strong", {}, "Score heuristique local."),
        " Il vérifie le contexte, l'action, le format et les contraintes du prompt. Ce n'est ni un benchmark du modèle ni une note scientifique.",
      ),
      h("h3", {}, "Corrections"),
      h("ul", { class: "nivalune-issues" }, issues.map((issue) => h("li", {}, issue))),
      h("label", { class: "field-label", for: OUTPUT_ID }, "Prompt optimisé"),
      output,
    );
  }
  setActions(true);
}

export { currentNivaluneResult };

export function nivaluneMarkdown(result = currentNivaluneResult()) {
  return resultMarkdown(result, Date.now());
}

export function fillNivaluneFrom(source) {
  const from = SOURCES[source];
  if (!from) return;
  if (els.nivaluneInput) els.nivaluneInput.value = trimmedValue(from.field());
  setStatus(`Nivalune rempli depuis ${from.label}`, "ok");
}

export function optimizeNivalune() {
  const text = trimmedValue(els.nivaluneInput);
  if (!text) {
    setStatus("Prompt requis pour Nivalune", "warn");
    return null;
  }
  const result = showOptimizedPrompt(text);
  setStatus(`Prompt optimisé ${result.before.score}/100 -> ${result.after.score}/100`, "ok");
  return result;
}

export function useNivalune(target) {
  const to = TARGETS[target];
  if (!to) return;
  const result = currentNivaluneResult();
  if (!result) {
    setStatus("Optimise un prompt avant de l'utiliser", "warn");
    return;
  }
  const field = to.field();
  if (field) field.value = result.optimized;
  const panel = to.panel();
  if (panel) revealWorkspacePanel(to.tab, panel);
  if (field) nextFrame(() => field.focus());
  setStatus(`Prompt optimisé envoyé vers ${to.label}`, "ok");
}

// Keeps the result in "Mes prompts" and adds its note to the Sarvolen
// report. The note is not put on the clipboard: the report holds it.
export function saveNivaluneToMemory() {
  const result = currentNivaluneResult();
  if (!result) {
    setStatus("Aucun prompt optimisé à sauvegarder", "warn");
    return;
  }
  const saved = savePromptToLibrary(result);
  appendMemoryNote(resultMarkdown(result, Date.now()));
  // A refused library write has already said so; that warning stays.
  if (saved) setStatus("Prompt sauvegardé dans Sarvolen et Mes prompts", "ok");
}

watchNivaluneResult(drawNivalune);
