// @ts-check
// The local chat's texts: model choice, presets, the context sent with the
// question, the answer's completeness, the stored history and the notes made
// from an answer. Pure functions over the values they are given.

import { installedModelForPatterns, isOllamaModelInstalledInScan, modelLabel, normalizeOllamaRef } from "../ollama/model-refs.js";
import { benchmarkMeasurementLabel, benchmarkSpeedLabel } from "../benchmark/benchmark-text.js";
import { formatGb } from "../ollama/model-scan-facts.js";
import { fenced, isoTime } from "../ollama/markdown-text.js";
import { frenchFigure } from "../shell/numbers.js";

export const DEFAULT_CHAT_MODEL = "qwen3:0.6b";
export const CHAT_HISTORY_LIMIT = 60;
export const CHAT_PREVIEW_CHARS = 700;

export function preferredChatModel(facts, chatField = "", benchmarkField = "") {
  const installed = Array.isArray(facts?.scan?.installed_models) ? facts.scan.installed_models[0] : null;
  return (
    String(chatField ?? "").trim() ||
    String(benchmarkField ?? "").trim() ||
    (installed ? modelLabel(installed) : "") ||
    DEFAULT_CHAT_MODEL
  );
}

// `extras` carries what other views know: the recommended model, the arena
// winners ({memory, compromise}) and the successful benchmark lookup.
export function chatModelPresets(facts, extras = {}) {
  const recommended = extras.recommendedRef || "";
  const winners = extras.arenaWinners || {};
  const benchmarkFor = extras.successfulBenchmarkFor || (() => null);
  const assistant = installedModelForPatterns(facts, ["hermes", "mistral", "llama"]) || recommended;
  const code =
    installedModelForPatterns(facts, ["deepseek", "coder", "code"]) ||
    installedModelForPatterns(facts, ["qwen"], { exclude: ["0.6b"] }) ||
    recommended;
  const memory = installedModelForPatterns(facts, ["hermes"]) || winners.memory || assistant || recommended;
  const compromise = winners.compromise || recommended || assistant;
  const rows = [
    ["quick", "Rapide", DEFAULT_CHAT_MODEL, "Vérifier vite que le dialogue local répond."],
    ["assistant", "Assistant", assistant, "Conversation, synthèse, mémoire et décisions."],
    ["code", "Code", code, "Code, debug court et explications techniques."],
    ["memory", "Mémoire", memory, "Notes projet, Sarvolen et Obsidian."],
    ["compromise", "Compromis", compromise, "Meilleur équilibre mesuré par l'Arena locale."],
  ];
  const presets = [];
  for (const [key, label, raw, reason] of rows) {
    const model = normalizeOllamaRef(raw);
    if (!model || presets.some((preset) => preset.key === key)) continue;
    presets.push({
      key,
      label,
      model,
      reason,
      installed: isOllamaModelInstalledInScan(facts, model),
      benchmark: benchmarkFor(model) || null,
    });
  }
  return presets;
}

export function chatPresetStatusLine(preset) {
  const speed = preset.benchmark ? frenchFigure(preset.benchmark.estimated_tokens_per_second ?? "--") : null;
  if (preset.benchmark && !preset.installed) return `Mesure historique · ${speed} tok/s · modèle absent`;
  if (preset.benchmark) return `${speed} tok/s`;
  return preset.installed ? "installé" : "à installer";
}

export function chatPresetPrompt(key, model) {
  switch (key) {
    case "code":
      return "Explique ce court script ou propose une version plus robuste en restant concis.";
    case "memory":
      return "Résume cette session Kelvanor en note Sarvolen utile : décision, modèle testé, résultat, prochaine action.";
    case "assistant":
      return "Explique simplement ce que mon PC peut faire tourner en IA locale et quel modèle essayer ensuite.";
    case "compromise":
      return `Teste ${model} sur une réponse utile : que dois-je faire ensuite avec cette machine IA locale ?`;
    default:
      return "Pourquoi la VRAM est importante pour un LLM local ?";
  }
}

// The starting questions of the two panels may be replaced by a preset; a
// question the user wrote stays.
export function presetMayReplaceQuestion(question) {
  const text = String(question ?? "").trim();
  return !text || text.includes("Explique simplement ce que mon PC peut faire tourner") || text.includes("Pourquoi la VRAM");
}

function chatRole(model) {
  if (model.includes("hermes")) return "assistant mémoire/projets, utile pour Sarvolen et décisions";
  if (["deepseek", "coder", "code"].some((word) => model.includes(word))) {
    return "assistant code/debug, utile pour explications techniques";
  }
  if (model.includes("qwen")) return "assistant général rapide, utile pour test, raisonnement court et français";
  if (model.includes("mistral") || model.includes("llama")) return "assistant généraliste, utile pour rédaction et synthèse";
  return "assistant IA local";
}

export function chatSystemPrompt(facts, value, info = {}) {
  const normalised = normalizeOllamaRef(value);
  const scan = facts?.scan;
  return [
    "Contexte système Kelvanor Local Tarvelo.",
    `Modèle: ${normalised || "modèle local"}.`,
    `Rôle conseillé: ${chatRole(normalised)}.`,
    `Force connue: ${info.strength ?? ""}`,
    `Limite connue: ${info.limit ?? ""}`,
    `Machine: ${scan?.gpu_name || "GPU non scanné"}, ${formatGb(scan?.vram_gb)} VRAM, ${formatGb(scan?.ram_gb)} RAM.`,
    "Réponds en français naturel, commence par le verdict utile, reste concret et n'invente pas de mesure absente.",
    "Si une action est utile, donne la prochaine action Kelvanor en une ligne.",
  ].join("\n");
}

export function buildLocalChatPrompt(systemPrompt, question) {
  return [systemPrompt, "", "Question utilisateur :", question].join("\n");
}

export function localChatOutput(result) {
  return String(result?.output_text || result?.output_preview || "").trim();
}

export function localChatIsIncomplete(result) {
  if (result?.output_truncated === true || result?.timed_out === true) return true;
  const reason = String(result?.done_reason ?? "").toLowerCase();
  return reason === "length" || reason === "max_tokens";
}

export function incompleteReason(result) {
  return result?.done_reason || (result?.timed_out ? "délai atteint" : "limite de sortie");
}

export function chatSpeedText(result) {
  return frenchFigure(result?.estimated_tokens_per_second ?? 0);
}

// ---- History ----

// The entries of a stored chat history list: its objects.
export function chatHistoryEntries(list) {
  return list.filter((entry) => entry && typeof entry === "object");
}

export function chatHistoryEntry(result, now) {
  const answer = localChatOutput(result);
  const created = Number(result?.created_at_ms) || now;
  return {
    id: `chat-${now}`,
    created_at_ms: created,
    model: result?.model || "",
    prompt: result?.prompt || "",
    system_prompt: result?.system_prompt || "",
    output_preview: Array.from(answer).slice(0, CHAT_PREVIEW_CHARS).join(""),
    output_text: answer,
    output_truncated: localChatIsIncomplete(result),
    done_reason: result?.done_reason || "",
    elapsed_ms: Number(result?.elapsed_ms) || 0,
    estimated_tokens_per_second: Number(result?.estimated_tokens_per_second) || 0,
    success: result?.success === true,
  };
}

// Adds an exchange in front and keeps the newest; an empty answer is not kept.
export function addChatHistoryEntry(history, result, now) {
  if (!localChatOutput(result)) return history.slice(0, CHAT_HISTORY_LIMIT);
  return [chatHistoryEntry(result, now), ...history].slice(0, CHAT_HISTORY_LIMIT);
}

export function chatHistoryCountLabel(count) {
  return `${count} ${count > 1 ? "échanges" : "échange"}`;
}



export function chatHistoryMarkdown(history) {
  const lines = [
    "# Historique dialogue local Kelvanor",
    "",
    history.length ? "Conversations conservées localement depuis l'interface Kelvanor." : "Aucun dialogue local sauvegardé.",
    "",
  ];
  history.slice(0, 12).forEach((entry, index) => {
    lines.push(
      `## ${index + 1}. ${entry.model || "modèle local"}`,
      "",
      `- Date: ${isoTime(entry.created_at_ms)}`,
      `- Succès: ${entry.success ? "oui" : "non"}`,
      `- Temps: ${entry.elapsed_ms ?? 0} ms`,
      `- Vitesse: ${entry.estimated_tokens_per_second ?? 0} tok/s`,
      "",
      "### Prompt système",
      "",
      ...fenced(entry.system_prompt),
      "",
      "### Question",
      "",
      ...fenced(entry.prompt),
      "",
      "### Réponse",
      "",
      ...fenced(entry.output_text || entry.output_preview),
    );
  });
  return lines.join("\n");
}

// ---- Copy and notes ----

export function localChatCopyText(result) {
  return [
    `Modele: ${result?.model || ""}`,
    `Temps: ${Number(result?.elapsed_ms) || 0} ms`,
    `${benchmarkSpeedLabel(result)}: ${chatSpeedText(result)} tok/s`,
    `Methode: ${benchmarkMeasurementLabel(result)}`,
    "",
    localChatOutput(result),
  ].join("\n");
}

export function localChatMemorySummary(result, info = {}) {
  const rate = Number(result?.estimated_tokens_per_second);
  const speed = Number.isFinite(rate) && rate > 0 ? `${frenchFigure(rate)} tok/s` : "vitesse non mesurée";
  return `Mémoire candidate : ${result?.model || "modèle local"} · ${speed} · ${info.fit ?? ""}`;
}

export function modelTag(model) {
  const tag = String(model ?? "")
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "")
    .toLowerCase();
  return tag || "local";
}

// The Markdown note added to the report for one answer; "" without an answer.
// `bestRate` is the best known local throughput of the model, or null.
/**
 * @param {any} facts
 * @param {any} result
 * @param {{ info?: { strength?: string, fit?: string, limit?: string }, question?: string, bestRate?: number | null }} [options]
 */
export function localChatMemoryMarkdown(facts, result, { info = {}, question = "", bestRate = null } = {}) {
  const answer = localChatOutput(result);
  if (!answer) return "";
  const scan = facts?.scan;
  const model = result?.model || "modèle local";
  const lines = [
    "---",
    "type: dialogue_local",
    `date: ${isoTime(result?.created_at_ms)}`,
    `machine: ${JSON.stringify(scan?.name || "Machine IA locale")}`,
    `model: ${JSON.stringify(result?.model || "modèle local")}`,
    "runtime: ollama",
    `elapsed_ms: ${Number(result?.elapsed_ms) || 0}`,
    `tokens_per_second: ${Number(result?.estimated_tokens_per_second) || 0}`,
    `success: ${result?.success === true}`,
    "tags:",
    "  - kelvanor",
    "  - ia-locale",
    "  - sarvolen",
    `  - modele-${modelTag(result?.model)}`,
    "---",
    "",
    `# Dialogue local - ${model}`,
    "",
    "## Contexte machine",
    "",
    `- Machine: ${scan?.name || "Machine IA locale"}`,
    `- CPU: ${scan?.cpu_name || "non scanné"}`,
    `- RAM: ${scan?.ram_gb != null ? formatGb(scan.ram_gb) : "non scanné"}`,
    `- GPU: ${scan?.gpu_name || "non détecté"}`,
    `- VRAM: ${scan?.vram_gb != null ? formatGb(scan.vram_gb) : "non détecté"}`,
    "",
    "## Modèle",
    "",
    `- Modèle: ${model}`,
    `- Force: ${info.strength ?? ""}`,
    `- Usage conseillé: ${info.fit ?? ""}`,
    `- Limite: ${info.limit ?? ""}`,
    `- Temps: ${Number(result?.elapsed_ms) || 0} ms`,
    `- ${benchmarkSpeedLabel(result)}: ${chatSpeedText(result)} tok/s`,
    `- Méthode: ${benchmarkMeasurementLabel(result)}`,
  ];
  if (bestRate !== null && bestRate !== undefined && Number(bestRate) > 0) {
    lines.push(`- Meilleur benchmark local connu: ${bestRate} tok/s`);
  }
  if (result?.system_prompt) lines.push("", "## Prompt système Kelvanor", "", ...fenced(result.system_prompt));
  lines.push(
    "",
    "## Prompt",
    "",
    ...fenced(result?.prompt || question),
    "",
    "## Réponse conservée",
    "",
    ...fenced(answer),
    "",
    "## Décision Kelvanor",
    "",
    `- Conversation utile sauvegardée depuis le dialogue local avec ${model}.`,
    `- Profil retenu: ${info.fit ?? ""}`,
    "- À relire avant de choisir ce modèle comme modèle quotidien.",
    "- Si la réponse est fiable, enrichir la fiche modèle correspondante dans Obsidian.",
    "",
    "## Prochaine action",
    "",
    "- Comparer ce résultat avec l'Arena locale ou tester un prompt plus exigeant via Nivalune.",
  );
  return lines.join("\n");
}
