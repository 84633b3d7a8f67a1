// @ts-check
// The catalogue state: which model and upgrade catalogues the verdict and
// the manifest name, what the editorial signals say, and the counts of the
// current verdict.
import { blockedEntries, compatibleEntries, effectiveUpgrades, modelTitle, newEntries, upgradeTitle, verdictOf } from "./verdict.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";

// The labels of the first content signals: label, else key, else "signal",
// with the count in brackets when it is not zero.
export function topSignalLabels(items, limit = 4) {
  if (!Array.isArray(items)) return [];
  return items.slice(0, limit).map((item) => {
    const label = stringOnly(item?.label) || stringOnly(item?.key) || "signal";
    const count = item?.count;
    return count !== undefined && count !== null && count !== 0 && count !== "" ? `${label} (${count})` : label;
  });
}

function signalList(signals, key) {
  return topSignalLabels(isObject(signals) ? signals[key] : null);
}

export function catalogSnapshot(ctx) {
  const verdict = verdictOf(ctx.compatibility);
  const manifest = isObject(ctx.manifest) ? ctx.manifest : {};
  const content = isObject(ctx.contentSignals) ? ctx.contentSignals : {};
  const signals = isObject(content.signals) ? content.signals : {};
  const pick = (key) => stringOnly(verdict[key]) || stringOnly(manifest[key]) || "non chargé";
  const upgrades = effectiveUpgrades(ctx);
  return {
    has_verdict: Boolean(ctx.compatibility),
    catalog_version: pick("catalog_version"),
    upgrade_catalog_version: pick("upgrade_catalog_version"),
    content_signals_version: stringOnly(manifest.content_signals_version) || stringOnly(content.version) || "non chargé",
    catalog_count: finiteNumber(verdict.catalog_count),
    signals_version: stringOnly(content.version),
    pages_scanned: finiteNumber(content.pages_scanned) ?? 0,
    pages_with_signals: finiteNumber(content.pages_with_signals) ?? 0,
    model_signals: signalList(signals, "models"),
    hardware_signals: signalList(signals, "hardware"),
    runtime_signals: signalList(signals, "runtimes"),
    top_pages: (Array.isArray(content.top_pages) ? content.top_pages.filter(isObject) : []).slice(0, 5).map((page) => stringOnly(page.path) || stringOnly(page.title)),
    compatible_count: compatibleEntries(verdict).length,
    blocked_count: blockedEntries(verdict).length,
    new_count: newEntries(verdict).length,
    upgrade_count: upgrades.length,
    new_titles: newEntries(verdict).slice(0, 5).map(modelTitle),
    upgrade_texts: upgrades.slice(0, 5).map(upgradeTitle),
    build_id: stringOnly(ctx.release?.build_id),
    generated_at: new Date(ctx.nowMs).toISOString(),
  };
}

export function catalogLines(snapshot, momentTitle) {
  const waiting = "En attente du radar éditorial.";
  return [
    ["Moteur serveur", "Les recommandations sont actualisées depuis le site Kelvanor : l'app lit les catalogues vivants sans attendre un nouvel exécutable."],
    ["Catalogue modèles", `${snapshot.catalog_version}${snapshot.catalog_count !== null ? ` · ${snapshot.catalog_count} modèles` : ""}`],
    ["Catalogue upgrades", snapshot.upgrade_catalog_version],
    ["Signaux contenus", snapshot.signals_version ? `${snapshot.signals_version} · ${snapshot.pages_with_signals}/${snapshot.pages_scanned} pages` : waiting],
    ["Modèles chauds", snapshot.model_signals.join(", ") || waiting],
    ["Modèle du moment", momentTitle || "Après scan"],
    ["Matériel chaud", snapshot.hardware_signals.join(", ") || waiting],
    ["Nouveautés machine", snapshot.new_titles.join(", ") || "Aucune nouveauté compatible signalée pour l'instant."],
    ["Veille Hermes Agent", "v0.18.0 « Judgment Release » du 2026-07-01 : agent ouvert de Nous Research, à suivre sans dépendance de l'app."],
    ["Prochains paliers", `${snapshot.blocked_count} bloqué(s) proche(s), ${snapshot.compatible_count} modèle(s) compatibles affichés.`],
    ["IA assistée", "Prévu : synthèse optionnelle via API DeepSeek côté site pour expliquer les choix. Les règles VRAM/RAM/prix restent déterministes."],
  ];
}

export function catalogReportMarkdown(snapshot) {
  const bulletLines = (items, empty) => (items.length ? items.map((item) => `- ${item}`) : [`- ${empty}`]);
  return [
    "# État catalogues Kelvanor Local Tarvelo",
    "",
    `- Date: ${snapshot.generated_at}`,
    `- Catalogue modèles: ${snapshot.catalog_version}`,
    `- Catalogue upgrades: ${snapshot.upgrade_catalog_version}`,
    `- Signaux contenus: ${snapshot.content_signals_version}`,
    `- Modèles compatibles: ${snapshot.compatible_count}`,
    `- Paliers bloqués: ${snapshot.blocked_count}`,
    `- Build: ${snapshot.build_id || "non renseigné"}`,
    "",
    "## Nouveaux modèles",
    "",
    ...bulletLines(snapshot.new_titles, "Aucune nouveauté compatible signalée pour l'instant."),
    "",
    "## Signaux éditoriaux",
    "",
    ...bulletLines([...snapshot.model_signals, ...snapshot.hardware_signals, ...snapshot.runtime_signals], "En attente du radar éditorial."),
    "",
    "## Pages sources",
    "",
    ...bulletLines(snapshot.top_pages, "Aucune page source."),
    "",
    "## Upgrades proposés",
    "",
    ...bulletLines(snapshot.upgrade_texts, "Aucun upgrade proposé."),
    "",
  ].join("\n");
}
