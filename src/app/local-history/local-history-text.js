// @ts-check
// Texts of the "Historique local" panel that need no page: a saved
// diagnosis's entry line, the whole list as Markdown, and the comparison of
// a refreshed verdict with the one the snapshot held.
import { BLOCKED_LIST_KEYS, extractModels, firstFilledList, modelTitle } from "../ollama/model-scan-facts.js";
import { modelLabel } from "../ollama/model-refs.js";
import { ollamaRuntimeLabel, readableAnalysisError } from "../machine/scan-facts.js";
import { isObject } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export const HISTORY_SHOWN = 8;
const DEFAULT_MACHINE = "Machine IA locale";

const present = (value) => value !== undefined && value !== null && value !== "";

// A number gives itself; an object with a numeric `score` gives that score.
export function normalizeScore(value) {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (isObject(value) && typeof value.score === "number" && Number.isFinite(value.score)) return value.score;
  return null;
}

export function formatVram(value) {
  return typeof value === "number" && Number.isFinite(value) ? `${value} Go VRAM` : "VRAM non confirmée";
}

// The verdict a snapshot held: `compatibility.compatibility`, else
// `compatibility`, else an empty object.
export function snapshotVerdict(record) {
  const document = record?.compatibility;
  if (isObject(document?.compatibility)) return document.compatibility;
  if (isObject(document)) return document;
  return {};
}

// A refresh whose catalogue check failed: what did not happen, then why.
export function snapshotRefreshFailureText(reason) {
  return `Actualisation catalogue impossible : le service Kelvanor n'a pas donné de verdict, aucun snapshot n'est sauvé. ${readableAnalysisError(reason)}`;
}

export function verdictScore(verdict) {
  const score = normalizeScore(verdict?.score);
  return score !== null ? score : normalizeScore(verdict?.compatibility_score);
}

export function scoreText(score) {
  return score === null ? "non calculé" : `${score}/100`;
}

function machineName(scan) {
  return scan?.name || DEFAULT_MACHINE;
}

function frDate(ms, now) {
  const value = Number(ms);
  return new Date(Number.isFinite(value) && ms !== undefined && ms !== null ? value : now).toLocaleString("fr-FR");
}

// The entry's one line: date, score and, for a measured rate, the benchmark.
export function historyEntryLine(record, now = Date.now()) {
  // Every form of the score the backend accepts, as the other views read it.
  const score = verdictScore(snapshotVerdict(record));
  const rate = record?.benchmark?.estimated_tokens_per_second;
  const bench = present(rate) && Number(rate) !== 0 ? ` - ${record.benchmark.model || "modèle"} ${frenchFigure(rate)} tok/s` : "";
  return `${frDate(record?.saved_at_ms, now)} - ${score === null ? "score non calculé" : `score ${score}/100`}${bench}`;
}

export function upgradeLabel(upgrade) {
  if (!present(upgrade)) return "upgrade";
  if (typeof upgrade === "string") return upgrade;
  return upgrade.title || upgrade.label || upgrade.name || upgrade.component || "upgrade";
}

export function verdictUpgrades(verdict) {
  for (const key of ["upgrades", "recommended_upgrades", "shopping_list"]) {
    if (Array.isArray(verdict?.[key])) return verdict[key];
  }
  return [];
}

function joined(items, empty) {
  return items.length ? items.join(", ") : empty;
}

export function localHistoryMarkdown(list, now = Date.now()) {
  const records = Array.isArray(list) ? list : [];
  const lines = [
    "# Historique local Kelvanor Local Tarvelo",
    "",
    `- Snapshots: ${records.length}`,
    `- Généré: ${new Date(now).toLocaleString("fr-FR")}`,
    "",
  ];
  if (records.length === 0) {
    lines.push("Aucun diagnostic sauvegardé.");
    return lines.join("\n");
  }
  for (const record of records) {
    const scan = isObject(record?.scan) ? record.scan : {};
    const verdict = snapshotVerdict(record);
    const installed = Array.isArray(scan.installed_models) ? scan.installed_models : [];
    const blocked = firstFilledList(verdict, BLOCKED_LIST_KEYS);
    const os = [scan.os_name, scan.os_version].filter((part) => present(part)).join(" ");
    lines.push(
      `## ${machineName(scan)}`,
      "",
      `- Snapshot: ${record?.id || "sans-id"}`,
      `- Date: ${frDate(record?.saved_at_ms, now)}`,
      `- Score: ${scoreText(verdictScore(verdict))}`,
      `- CPU: ${scan.cpu_name || "inconnu"} (${scan.cpu_cores || 0} coeurs)`,
      `- RAM: ${scan.ram_gb || 0} Go`,
      `- GPU: ${scan.gpu_name || "non détecté"}`,
      `- VRAM: ${formatVram(scan.vram_gb).replace(" VRAM", "")}`,
      `- OS: ${os || "inconnu"}`,
      `- Ollama: ${ollamaRuntimeLabel(scan)}`,
      `- Modèles installés: ${joined(installed.slice(0, 8).map(modelLabel), "aucun")}`,
      `- Modèles conseillés: ${joined(extractModels(verdict).slice(0, 5).map(modelTitle), "non calculés")}`,
      `- Paliers bloqués: ${joined(blocked.slice(0, 4).map(modelTitle), "aucun")}`,
      `- Upgrades prioritaires: ${joined(verdictUpgrades(verdict).slice(0, 4).map(upgradeLabel), "aucun")}`,
    );
    if (present(record?.benchmark)) {
      lines.push(`- Benchmark: ${record.benchmark.model || "modèle"} - ${record.benchmark.estimated_tokens_per_second || 0} tok/s estimés`);
    }
    lines.push("");
  }
  return lines.join("\n");
}

export function modelIdentity(model) {
  const name = model?.name || model?.model_name || model?.model;
  return [model?.id, model?.slug, model?.ollama, name, model?.params, model?.quantization]
    .filter((part) => present(part))
    .join("|")
    .toLowerCase();
}

export function newModelTitles(previous, current) {
  const known = new Set(extractModels(previous).map(modelIdentity));
  return extractModels(current)
    .filter((model) => {
      const identity = modelIdentity(model);
      return identity !== "" && !known.has(identity);
    })
    .slice(0, 8)
    .map(modelTitle);
}

export function newUpgradeTitles(previous, current) {
  const known = new Set(verdictUpgrades(previous).map(upgradeLabel));
  return verdictUpgrades(current)
    .map(upgradeLabel)
    .filter((label) => label !== "" && !known.has(label))
    .slice(0, 6);
}

export function snapshotRefreshDeltaMarkdown(record, previous, current, now = Date.now()) {
  const models = newModelTitles(previous, current);
  const upgrades = newUpgradeTitles(previous, current);
  return [
    "# Actualisation catalogue Kelvanor",
    "",
    `- Date: ${new Date(now).toISOString()}`,
    `- Snapshot source: ${record?.id || "sans-id"}`,
    `- Machine: ${machineName(record?.scan)}`,
    `- Catalogue modèles: ${current?.catalog_version || "non communiqué"}`,
    `- Catalogue upgrades: ${current?.upgrade_catalog_version || "non communiqué"}`,
    `- Score avant: ${scoreText(verdictScore(previous))}`,
    `- Score après: ${scoreText(verdictScore(current))}`,
    "",
    "## Nouveaux modèles détectés",
    "",
    ...(models.length ? models.map((title) => `- ${title}`) : ["- Aucun nouveau modèle compatible par rapport au snapshot source."]),
    "",
    "## Nouveaux upgrades proposés",
    "",
    ...(upgrades.length ? upgrades.map((label) => `- ${label}`) : ["- Aucun nouvel upgrade prioritaire par rapport au snapshot source."]),
  ].join("\n");
}
