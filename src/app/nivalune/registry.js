// @ts-check
// The prompt optimiser's and the prompt library's entries in the page's feature registry.
import { nivaluneAnalyze, scorePromptText } from "./nivalune-text.js";
import { nivaluneModelContext } from "./nivalune-target.js";
import {
  currentNivaluneResult,
  fillNivaluneFrom,
  nivaluneMarkdown,
  nivaluneOptimize,
  optimizeNivalune,
  renderNivalune,
  saveNivaluneToMemory,
  useNivalune,
} from "./nivalune-view.js";
import {
  clearPromptLibrary,
  copyPromptLibrary,
  copyPromptLibraryItem,
  deletePromptLibraryItem,
  promptLibraryEntry,
  promptLibraryMarkdown,
  readPromptLibrary,
  renderPromptLibrary,
  savePromptToLibrary,
  usePromptLibraryItem,
  writePromptLibrary,
} from "./prompt-library-view.js";

export const NIVALUNE_FUNCTIONS = {
  scorePromptText,
  nivaluneAnalyze,
  nivaluneModelContext,
  nivaluneOptimize,
  renderNivalune,
  currentNivaluneResult,
  nivaluneMarkdown,
  fillNivaluneFrom,
  optimizeNivalune,
  useNivalune,
  saveNivaluneToMemory,
  readPromptLibrary,
  writePromptLibrary,
  promptLibraryEntry,
  renderPromptLibrary,
  savePromptToLibrary,
  promptLibraryMarkdown,
  copyPromptLibrary,
  clearPromptLibrary,
  usePromptLibraryItem,
  copyPromptLibraryItem,
  deletePromptLibraryItem,
};
