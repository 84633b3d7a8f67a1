// @ts-check
// "Mes prompts": the optimised prompts kept in page storage, newest first,
// each reusable in the benchmark or the chat. Titles and prompts are the
// user's own text and reach the page as text only.

import { MAX_PROMPT_LIBRARY, PROMPT_LIBRARY_KEY } from "../constants.js";
import { els } from "../shell/elements.js";
import { h, fill } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import { copyText } from "../shell/clipboard.js";
import { readStoredList, writeStorage } from "../shell/page-storage.js";
import { revealWorkspacePanel } from "../shell/navigation.js";
import { chooseBenchmarkModel } from "../benchmark/benchmark-model.js";
import {
  libraryWithEntry,
  promptCountLabel,
  promptLibraryEntry as buildEntry,
  promptLibraryMarkdown as libraryMarkdown,
} from "./nivalune-text.js";
import { nivaluneModelContext } from "./nivalune-target.js";

const EMPTY_TEXT = "Sauvegarde un prompt optimisé depuis Nivalune pour le réutiliser dans Benchmark, Dialogue ou Arena.";
const NOT_SAVED = "Bibliothèque prompts non enregistrée : stockage local indisponible ou plein.";
const TARGETS = {
  chat: {
    prompt: () => els.chatPromptInput,
    chooseModel(/** @type {string} */ model) {
      if (els.chatModelInput) els.chatModelInput.value = model;
    },
    panel: () => els.chatPanel,
    tab: "assistant",
    done: "Prompt envoyé vers Dialogue",
  },
  benchmark: {
    prompt: () => els.benchmarkPromptInput,
    chooseModel: chooseBenchmarkModel,
    panel: () => els.benchmarkPanel,
    tab: "tests",
    done: "Prompt envoyé vers Benchmark",
  },
};

// An entry of `result`, its model defaulting to the current target model.
export function promptLibraryEntry(result) {
  return buildEntry(result, nivaluneModelContext().model, Date.now());
}

export function readPromptLibrary() {
  return readStoredList(PROMPT_LIBRARY_KEY).filter((entry) => entry !== null && typeof entry === "object" && !Array.isArray(entry));
}

// Stores at most the library's limit and redraws it. A refused write keeps
// what the panel shows and says so; the answer tells whether it was stored.
export function writePromptLibrary(library) {
  const kept = (Array.isArray(library) ? library : []).slice(0, MAX_PROMPT_LIBRARY);
  if (!writeStorage(PROMPT_LIBRARY_KEY, JSON.stringify(kept))) {
    setStatus(NOT_SAVED, "warn");
    return false;
  }
  renderPromptLibrary();
  return true;
}

export function savePromptToLibrary(result) {
  const entry = promptLibraryEntry(result);
  if (!entry) {
    setStatus("Aucun prompt optimisé à sauvegarder", "warn");
    return null;
  }
  return writePromptLibrary(libraryWithEntry(readPromptLibrary(), entry, MAX_PROMPT_LIBRARY)) ? entry : null;
}

function entryDate(entry) {
  const date = new Date(Number(entry.created_at_ms) || 0);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleString("fr-FR", { dateStyle: "short", timeStyle: "short" });
}

function entryRow(entry) {
  const id = String(entry.id ?? "");
  const button = (label, attribute) => h("button", { type: "button", [attribute]: id }, label);
  return h(
    "div",
    { class: "prompt-library-item" },
    h("strong", {}, String(entry.title ?? "")),
    h("span", { class: "prompt-library-score" }, `${Number(entry.after_score) || 0}/100`),
    h("small", {}, `${entry.model || "modèle local"} · ${entryDate(entry)}`),
    h(
      "div",
      { class: "row-actions" },
      button("Benchmark", "data-use-prompt-benchmark"),
      button("Dialogue", "data-use-prompt-chat"),
      button("Copier", "data-copy-prompt"),
      button("Supprimer", "data-delete-prompt"),
    ),
  );
}

export function renderPromptLibrary(library = readPromptLibrary()) {
  if (els.promptLibraryState) els.promptLibraryState.textContent = promptCountLabel(library.length);
  if (els.copyPromptLibraryBtn) els.copyPromptLibraryBtn.disabled = library.length === 0;
  if (els.clearPromptLibraryBtn) els.clearPromptLibraryBtn.disabled = library.length === 0;
  const list = els.promptLibraryList;
  if (!list) return;
  if (!library.length) {
    list.className = "list empty";
    list.textContent = EMPTY_TEXT;
    return;
  }
  list.className = "list";
  fill(list, library.map(entryRow));
}

function findEntry(id) {
  return readPromptLibrary().find((entry) => String(entry.id) === String(id)) || null;
}

export function usePromptLibraryItem(id, target) {
  const to = TARGETS[target];
  if (!to) return;
  const entry = findEntry(id);
  if (!entry) {
    setStatus("Prompt introuvable", "warn");
    return;
  }
  const prompt = to.prompt();
  if (prompt) prompt.value = String(entry.optimized ?? "");
  if (entry.model) to.chooseModel(String(entry.model));
  const panel = to.panel();
  if (panel) revealWorkspacePanel(to.tab, panel);
  setStatus(to.done, "ok");
}

export async function copyPromptLibraryItem(id) {
  const entry = findEntry(id);
  if (!entry) {
    setStatus("Prompt introuvable", "warn");
    return;
  }
  await copyText(String(entry.optimized ?? ""), "Prompt optimisé copié");
}

export function deletePromptLibraryItem(id) {
  if (writePromptLibrary(readPromptLibrary().filter((entry) => String(entry.id) !== String(id)))) {
    setStatus("Prompt supprimé", "ok");
  }
}

export function promptLibraryMarkdown(library = readPromptLibrary()) {
  return libraryMarkdown(library, Date.now());
}

export async function copyPromptLibrary() {
  const library = readPromptLibrary();
  if (!library.length) {
    setStatus("Bibliothèque prompts vide", "warn");
    return;
  }
  await copyText(promptLibraryMarkdown(library), "Bibliothèque prompts copiée");
}

export function clearPromptLibrary() {
  if (!askConfirmation("Vider la bibliothèque locale de prompts optimisés ?")) return;
  if (writePromptLibrary([])) setStatus("Bibliothèque prompts vidée", "ok");
}
