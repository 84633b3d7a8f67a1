// @ts-check
// The "Dialogue local" panel: one question to a local model, the answer card,
// the presets and the history kept in page storage. The answer is the model's
// text and is only ever shown as text.

import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { copyText, writeClipboard } from "../shell/clipboard.js";
import { CHAT_HISTORY_KEY } from "../constants.js";
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { askConfirmation } from "../shell/confirm.js";
import { readStoredList, writeStorage } from "../shell/page-storage.js";
import { normalizeOllamaRef, ollamaActionRef } from "../ollama/model-refs.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { benchmarkMeasurementLabel, benchmarkSpeedLabel, friendlyOllamaError, unusableMeasureReason } from "../benchmark/benchmark-text.js";
import { readBenchmarkHistory, successfulBenchmarkFor } from "../benchmark/benchmark-lookups.js";
import { readBenchmarkModel } from "../benchmark/benchmark-model.js";
import {
  addChatHistoryEntry,
  buildLocalChatPrompt,
  chatHistoryCountLabel,
  chatHistoryMarkdown,
  chatModelPresets,
  chatPresetPrompt,
  chatPresetStatusLine,
  chatSpeedText,
  chatSystemPrompt,
  CHAT_HISTORY_LIMIT,
  incompleteReason,
  localChatCopyText,
  localChatIsIncomplete,
  localChatMemoryMarkdown,
  localChatMemorySummary,
  localChatOutput,
  chatHistoryEntries,
  preferredChatModel as choosePreferredChatModel,
  presetMayReplaceQuestion,
} from "./chat-text.js";
import { recommendedFacts } from "../ollama/recommended.js";
import { modelInfo } from "../ollama/model-info.js";
import { appendMemoryNote } from "../ollama/memory-note.js";
import { frenchFigure } from "../shell/numbers.js";
import { readLastArenaRun, watchArenaRun } from "../arena/arena-run-store.js";
import { activeModelAutopilotProfile, modelAutopilotTuningPayload } from "../autopilot/autopilot-view.js";
import { arenaWinners } from "../arena/arena-scoring.js";
import { forgetChatAnswer, readChatResult, recordChatAnswer, watchChatResult } from "./chat-result.js";
import { modelFacts } from "../page-facts.js";
import { readCurrentBenchmark, watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { watchRecommendationRun } from "../recommendation/recommendation-run.js";
import { watchUsageProfile } from "../recommendation/usage-profile.js";
import { watchModelInstalls } from "../runtime/model-installs.js";
import { recordOllamaAnswer, watchCompatibility, watchScan } from "../machine/machine-slices.js";

export const CHAT_TIMEOUT_SECONDS = 90;

function modelInfoFor(model) {
  const info = modelInfo(modelFacts(), model);
  return info && typeof info === "object" ? info : {};
}

function benchmarkFor(model) {
  return successfulBenchmarkFor(readCurrentBenchmark(), readBenchmarkHistory(), model);
}

export function preferredChatModel() {
  return choosePreferredChatModel(modelFacts(), els.chatModelInput?.value, readBenchmarkModel());
}

function presetExtras() {
  const recommended = recommendedFacts();
  const run = readLastArenaRun();
  const winners = Array.isArray(run?.results) ? arenaWinners(run.results, modelFacts()) : null;
  const winnerRef = (winner) => (typeof winner === "string" ? winner : winner?.model || "");
  return {
    recommendedRef: recommended?.ref || "",
    arenaWinners: { memory: winnerRef(winners?.memory), compromise: winnerRef(winners?.compromise) },
    successfulBenchmarkFor: benchmarkFor,
  };
}

export function renderChatPresets() {
  const box = els.chatPresetBox;
  if (!box) return;
  const presets = chatModelPresets(modelFacts(), presetExtras());
  box.replaceChildren(
    ...presets.map((preset) => {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "chat-preset";
      button.setAttribute("data-chat-preset", preset.key);
      button.disabled = !preset.installed;
      for (const [className, text] of [
        ["chat-preset-label", preset.label],
        ["chat-preset-model", preset.model],
        ["chat-preset-status", chatPresetStatusLine(preset)],
      ]) {
        const part = document.createElement(className === "chat-preset-label" ? "strong" : "span");
        part.className = className;
        part.textContent = text;
        button.append(part);
      }
      button.title = preset.reason;
      return button;
    }),
  );
}

export function applyChatPreset(key) {
  const preset = chatModelPresets(modelFacts(), presetExtras()).find((item) => item.key === key);
  if (!preset) {
    setStatus("Preset dialogue introuvable", "warn");
    return;
  }
  if (!preset.installed) {
    setStatus(`${preset.model} doit être installé avant le dialogue`, "warn");
    return;
  }
  if (els.chatModelInput) els.chatModelInput.value = preset.model;
  if (els.chatPromptInput && presetMayReplaceQuestion(els.chatPromptInput.value)) {
    els.chatPromptInput.value = chatPresetPrompt(preset.key, preset.model);
  }
  els.chatPromptInput?.focus();
  setStatus(`Dialogue prêt avec ${preset.label} (${preset.model})`, "ok");
}

function setAnswerActions() {
  const hasAnswer = Boolean(localChatOutput(readChatResult()));
  if (els.chatSendBtn) els.chatSendBtn.disabled = false;
  if (els.chatCopyBtn) els.chatCopyBtn.disabled = !hasAnswer;
  if (els.chatMemoryBtn) els.chatMemoryBtn.disabled = !hasAnswer;
}

function showChatMessage(title, text) {
  const box = els.chatResult;
  if (!box) return;
  const heading = document.createElement("strong");
  heading.textContent = title;
  const body = document.createElement("p");
  body.textContent = text;
  box.className = "chat-result";
  box.replaceChildren(heading, body);
}

export async function runLocalChat() {
  const model = normalizeOllamaRef(ollamaActionRef(modelFacts(), preferredChatModel()));
  const profile = activeModelAutopilotProfile(model);
  const question = String(els.chatPromptInput?.value ?? "").trim();
  if (!question) {
    setStatus("Question requise pour le dialogue local", "bad");
    return;
  }
  const systemPrompt = chatSystemPrompt(modelFacts(), model, modelInfoFor(model));
  const sent = buildLocalChatPrompt(systemPrompt, question);
  if (els.chatModelInput) els.chatModelInput.value = model;
  for (const button of [els.chatSendBtn, els.chatCopyBtn, els.chatMemoryBtn]) if (button) button.disabled = true;
  showChatMessage("Dialogue local en cours", `${model} répond avec Ollama. La réponse apparaît ici.`);
  setStatus(`Dialogue local ${model}...`);
  const tuning = profile && typeof profile === "object" ? (modelAutopilotTuningPayload(model)?.tuning ?? null) : null;
  try {
    const request = {
      model,
      prompt: sent,
      timeout_seconds: CHAT_TIMEOUT_SECONDS,
      ...(tuning ? { tuning } : {}),
      ...(defaultOllamaRuntime(modelFacts(), model) === "wsl" ? { runtime: "wsl" } : {}),
    };
    const result = await backend.call("chat_ollama", { request });
    recordOllamaAnswer(result?.error ?? "");
    recordChatAnswer({
      ...result,
      prompt: question,
      system_prompt: systemPrompt,
      sent_prompt: sent,
      autopilot_active_profile: (profile && profile.key) || "",
      tuning,
    });
    const answered = readChatResult();
    saveChatHistoryEntry(answered);
    setStatus(answered.success === true ? "Réponse locale reçue" : "Réponse locale avec erreur", answered.success === true ? "ok" : "warn");
  } catch (error) {
    recordOllamaAnswer(errorText(error));
    forgetChatAnswer();
    const text = friendlyOllamaError(errorText(error));
    showChatMessage("Dialogue local interrompu", text);
    setStatus(text, "bad");
  } finally {
    setAnswerActions();
  }
}

const EMPTY_CHAT_TEXT = "Interroge un modèle Ollama installé directement depuis l'app.";

// The answer slot as before any question.
export function showEmptyLocalChat() {
  const box = els.chatResult;
  if (!box) return;
  box.className = "chat-result empty";
  box.textContent = EMPTY_CHAT_TEXT;
}

export function renderLocalChat() {
  const box = els.chatResult;
  const result = readChatResult();
  if (!box || !result) return;
  const parts = [];
  const add = (tag, className, text) => {
    const node = document.createElement(tag);
    node.className = className;
    node.textContent = text;
    parts.push(node);
    return node;
  };
  add("strong", "chat-result-title", `${result.success === true ? "Réponse locale" : "Réponse avec erreur"} - ${result.model || ""}`);
  add("span", "chat-result-line", `Temps : ${frenchFigure(Number(result.elapsed_ms) || 0)} ms${result.timed_out === true ? " - interrompu" : ""}`);
  add("span", "chat-result-line", `${benchmarkSpeedLabel(result)} : ${chatSpeedText(result)} tok/s · ${benchmarkMeasurementLabel(result)}`);
  add("p", "chat-result-body", result.error ? String(result.error) : localChatOutput(result) || "Réponse vide");
  if (localChatIsIncomplete(result)) {
    const note = add("p", "chat-result-incomplete", "");
    const bold = document.createElement("strong");
    bold.textContent = "Réponse incomplète.";
    note.append(
      bold,
      ` Ollama a arrêté la génération (${incompleteReason(result)}). Relance avec une demande plus courte ou un délai plus long.`,
    );
  }
  // The hint names a speed: an answer without a usable measure offers none.
  if (result.success === true && !unusableMeasureReason(result)) add("p", "chat-result-memory", localChatMemorySummary(result, modelInfoFor(result.model)));
  box.className = `chat-result ${result.success === true ? "is-success" : "is-failure"}`;
  box.replaceChildren(...parts);
}

// ---- History ----

export function readChatHistory() {
  return chatHistoryEntries(readStoredList(CHAT_HISTORY_KEY));
}

export function writeChatHistory(history) {
  writeStorage(CHAT_HISTORY_KEY, JSON.stringify(history.slice(0, CHAT_HISTORY_LIMIT)));
  renderChatHistory();
}

export function saveChatHistoryEntry(result) {
  if (!localChatOutput(result)) return;
  writeChatHistory(addChatHistoryEntry(readChatHistory(), result, Date.now()));
}

export function renderChatHistory() {
  const history = readChatHistory();
  if (els.chatHistoryState) els.chatHistoryState.textContent = chatHistoryCountLabel(history.length);
  if (els.copyChatHistoryBtn) els.copyChatHistoryBtn.disabled = history.length === 0;
  if (els.clearChatHistoryBtn) els.clearChatHistoryBtn.disabled = history.length === 0;
  const box = els.chatHistoryBox;
  if (!box) return;
  if (!history.length) {
    box.className = "chat-history-box empty";
    box.textContent = "Les échanges locaux apparaîtront ici après une réponse du modèle.";
    return;
  }
  box.className = "chat-history-box";
  box.replaceChildren(
    ...history.slice(0, 3).map((entry, index) => {
      const item = document.createElement("details");
      item.open = index === 0;
      const summary = document.createElement("summary");
      summary.textContent = `${entry.model || "modèle local"} · ${frenchFigure(entry.estimated_tokens_per_second ?? 0)} tok/s`;
      const question = document.createElement("p");
      question.className = "chat-history-question";
      question.textContent = String(entry.prompt ?? "");
      const answer = document.createElement("p");
      answer.className = "chat-history-answer";
      answer.textContent = String(entry.output_text || entry.output_preview || "");
      item.append(summary, question, answer);
      if (entry.output_truncated === true) {
        const note = document.createElement("small");
        note.textContent = `Réponse incomplète · ${entry.done_reason || "limite de sortie"}`;
        item.append(note);
      }
      return item;
    }),
  );
}

export async function copyChatHistory() {
  const history = readChatHistory();
  if (!history.length) {
    setStatus("Historique dialogue vide", "warn");
    return;
  }
  await copyText(chatHistoryMarkdown(history), "Historique dialogue copié");
}

export function clearChatHistory() {
  if (!askConfirmation("Vider l'historique local du dialogue ?")) return;
  writeChatHistory([]);
  setStatus("Historique dialogue vidé", "ok");
}

// ---- Answer actions ----

export async function copyLocalChatAnswer() {
  if (!localChatOutput(readChatResult())) {
    setStatus("Aucune réponse locale à copier", "warn");
    return;
  }
  await copyText(localChatCopyText(readChatResult()), "Réponse locale copiée");
}

// The note of one local answer, as the report and the memory button add it;
// "" without an answer.
export function localChatNote(result = readChatResult()) {
  const best = benchmarkFor(result?.model)?.estimated_tokens_per_second ?? result?.estimated_tokens_per_second ?? null;
  return localChatMemoryMarkdown(modelFacts(), result, {
    info: modelInfoFor(result?.model),
    question: String(els.chatPromptInput?.value ?? "").trim(),
    bestRate: best,
  });
}

export async function saveLocalChatToMemory() {
  const note = localChatNote(readChatResult());
  if (!note) {
    setStatus("Aucune réponse locale à sauvegarder", "warn");
    return;
  }
  appendMemoryNote(note);
  // The note is already in the report; the clipboard is a convenience.
  await writeClipboard(note);
  setStatus("Note Sarvolen ajoutée", "ok");
}

// Redrawn whenever the current benchmark changes, whoever measured it.
watchCurrentBenchmark(renderChatPresets);

// Redrawn whenever a model is being pulled, installed or removed.
watchModelInstalls(renderChatPresets);

// Drawn whenever the answer changes, whoever put it there.
watchChatResult(renderLocalChat);
watchChatResult(renderChatPresets);

// The presets name the arena's winners.
watchArenaRun(renderChatPresets);

// The presets follow the recommendation's run and the usage profile.
watchRecommendationRun(renderChatPresets);
watchUsageProfile(renderChatPresets);

// The presets rank and mark the models this machine holds and may run.
watchScan(renderChatPresets);
watchCompatibility(renderChatPresets);
