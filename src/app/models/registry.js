// The model views' entries in the page's feature registry. Functions that
// read page state are bound to the page's one state object here.

import { BENCHMARK_PROOF_ENGINE, state } from "../bootstrap.js";
import {
  hasActiveInstall,
  isOllamaModelInstalled,
  isOllamaModelInstalledInScan,
  isOllamaModelInstalling,
  markOllamaModelInstalled,
  normalizeOllamaRef,
  ollamaActionRef,
  ollamaRefAliases,
  sameOllamaModel,
  unmarkOllamaModelInstalled,
} from "./model-refs.js";
import { benchmarkTimeoutSeconds, estimatedModelSizeLabel, modelInstallSizeBudget } from "./model-budget.js";
import { modelInfo } from "./model-info.js";
import { evaluateInstallSafetyPreflight, installSafetyPreflightSummary } from "./install-preflight.js";
import { benchmarkPreparedPrompt, friendlyOllamaError } from "./benchmark-text.js";
import { defaultOllamaRuntime } from "./scan-facts.js";
import { latestBenchmarkFor, readBenchmarkHistory, successfulBenchmarkFor } from "./benchmark-lookups.js";
import { chatPresetPrompt, localChatIsIncomplete, localChatOutput } from "./chat-text.js";
import { appendInstallSafetyPreflight, cancelActiveInstall, installRecommendedModel, runInstallSafetyPreflight } from "./install-flow.js";
import { appendBenchmarkToConsole, prepareBenchmarkForConsent, renderBenchmark, runBenchmark } from "./benchmark-view.js";
import { renderBenchmarkModelOptions, renderBenchmarkPreflight, renderCommands } from "./preflight-view.js";
import { firstTestReportText, prepareFlowState, renderPreparePanel, runtimeReadinessState } from "./prepare-view.js";
import {
  applyChatPreset,
  clearChatHistory,
  copyChatHistory,
  copyLocalChatAnswer,
  preferredChatModel,
  readChatHistory,
  renderChatHistory,
  renderChatPresets,
  renderLocalChat,
  runLocalChat,
  saveLocalChatToMemory,
} from "./chat-view.js";
import { togglePrivateWorkloadModel } from "./private-workload-selection.js";
import {
  benchmarkHistoryEntry,
  benchmarkHistoryMarkdown,
  clearBenchmarkHistory,
  copyBenchmarkHistory,
  renderBenchmarkHistory,
  saveBenchmarkHistoryEntry,
  writeBenchmarkHistory,
} from "./history-view.js";
import { bestBenchmarkByModel } from "./history-text.js";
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

export const MODEL_FUNCTIONS = {
  normalizeOllamaRef,
  ollamaRefAliases,
  sameOllamaModel,
  ollamaActionRef: (ref) => ollamaActionRef(state, ref),
  isOllamaModelInstalled: (ref) => isOllamaModelInstalled(state, ref),
  isOllamaModelInstalledInScan: (ref) => isOllamaModelInstalledInScan(state, ref),
  isOllamaModelInstalling: (ref) => isOllamaModelInstalling(state, ref),
  hasActiveInstall: () => hasActiveInstall(state),
  markOllamaModelInstalled: (ref) => markOllamaModelInstalled(state, ref),
  unmarkOllamaModelInstalled: (ref) => unmarkOllamaModelInstalled(state, ref),
  estimatedModelSizeLabel,
  modelInfo: (ref) => modelInfo(state, ref),
  modelInstallSizeBudget: (ref) => modelInstallSizeBudget(state, ref),
  benchmarkTimeoutSeconds: (ref) => benchmarkTimeoutSeconds(state, ref),
  evaluateInstallSafetyPreflight: (ref, probe) => evaluateInstallSafetyPreflight(state, ref, probe),
  installSafetyPreflightSummary: () => installSafetyPreflightSummary(state),
  friendlyOllamaError,
  defaultOllamaRuntime: (ref) => defaultOllamaRuntime(state, ref),
  benchmarkPreparedPrompt: (prompt) => benchmarkPreparedPrompt(prompt, BENCHMARK_PROOF_ENGINE.STANDARD_PROMPT),
  readBenchmarkHistory,
  successfulBenchmarkFor: (ref) => successfulBenchmarkFor(state.benchmark, readBenchmarkHistory(), ref),
  hasSuccessfulBenchmarkFor: (ref) => successfulBenchmarkFor(state.benchmark, readBenchmarkHistory(), ref) !== null,
  latestBenchmarkFor: (ref, options) => latestBenchmarkFor(state.benchmark, readBenchmarkHistory(), ref, options),
  runInstallSafetyPreflight,
  appendInstallSafetyPreflight,
  installRecommendedModel,
  cancelActiveInstall,
  runBenchmark,
  renderBenchmark,
  appendBenchmarkToConsole,
  prepareBenchmarkForConsent,
  renderBenchmarkPreflight,
  renderBenchmarkModelOptions,
  renderCommands,
  prepareFlowState,
  renderPreparePanel,
  firstTestReportText,
  runtimeReadinessState,
  preferredChatModel,
  chatPresetPrompt,
  localChatOutput: (result = state.chatResult) => localChatOutput(result),
  localChatIsIncomplete: (result = state.chatResult) => localChatIsIncomplete(result),
  renderChatPresets,
  applyChatPreset,
  runLocalChat,
  renderLocalChat,
  readChatHistory,
  renderChatHistory,
  copyChatHistory,
  clearChatHistory,
  copyLocalChatAnswer,
  saveLocalChatToMemory,
  togglePrivateWorkloadModel,
  writeBenchmarkHistory,
  benchmarkHistoryEntry,
  saveBenchmarkHistoryEntry,
  bestBenchmarkByModel,
  renderBenchmarkHistory,
  benchmarkHistoryMarkdown,
  copyBenchmarkHistory,
  clearBenchmarkHistory,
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
