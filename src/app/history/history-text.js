// @ts-check
// What the "Suivi dans le temps" panel says about an archive page: comparable
// series and their trend, the curve, the recent rows and the Markdown
// summary. Pure: the view hands in the labels it needs.

import { frenchNumber } from "../shell/numbers.js";

export const PERFORMANCE_REGRESSION_CONFIRMATION_RUNS = 2;
export const SPARKLINE_WIDTH = 180;
export const SPARKLINE_HEIGHT = 46;
const SPARKLINE_POINTS = 24;
const REGRESSION_FACTOR = 0.8;
const RECENT_ROWS = 8;

const normalizeRef = (value) => String(value ?? "").trim().toLowerCase();
const speed = (entry) => Number(entry?.metrics?.generation_tokens_per_second) || 0;

function seriesKey(entry) {
  return [
    entry?.machine?.profile_sha256,
    normalizeRef(entry?.model),
    entry?.runtime,
    entry?.execution_mode,
    entry?.protocol?.prompt_sha256,
    entry?.protocol?.settings_sha256,
    entry?.protocol?.ollama_version,
  ]
    .map((part) => (part === undefined || part === null ? "" : String(part)))
    .join("|");
}

function comparable(entry) {
  return entry?.success === true && entry?.provenance?.measurement_source === "ollama_api" && speed(entry) > 0;
}

function status(deltaPercent, consecutiveRegressions) {
  if (consecutiveRegressions >= PERFORMANCE_REGRESSION_CONFIRMATION_RUNS) return "regression";
  if (deltaPercent <= -10) return "watch";
  if (deltaPercent >= 10) return "improved";
  return "stable";
}

// The low runs at the end of `ordered`, the baseline never counted.
function trailingRegressions(ordered) {
  const bound = REGRESSION_FACTOR * speed(ordered[0]);
  let count = 0;
  for (let i = ordered.length - 1; i >= 1 && speed(ordered[i]) <= bound; i -= 1) count += 1;
  return count;
}

// The series of the page's entries, newest latest run first.
export function velmoraBenchmarkSeries(entries) {
  const groups = new Map();
  for (const entry of Array.isArray(entries) ? entries : []) {
    const key = seriesKey(entry);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(entry);
  }
  const series = [];
  for (const [key, members] of groups) {
    // Array.prototype.sort is stable: equal times keep page order.
    const ordered = members.filter(comparable).sort((a, b) => Number(a.created_at_ms) - Number(b.created_at_ms));
    if (ordered.length === 0) continue;
    const baseline = ordered[0];
    const latest = ordered.at(-1);
    const deltaPercent = ((speed(latest) - speed(baseline)) / speed(baseline)) * 100;
    const consecutiveRegressions = trailingRegressions(ordered);
    const first = members[0];
    series.push({
      key,
      model: first.model || "modele",
      runtime: first.runtime || "unknown",
      executionMode: first.execution_mode || "auto",
      entries: members,
      ordered,
      baseline,
      latest,
      deltaPercent,
      consecutiveRegressions,
      status: status(deltaPercent, consecutiveRegressions),
    });
  }
  return series.sort((a, b) => Number(b.latest.created_at_ms) - Number(a.latest.created_at_ms));
}

export function velmoraBenchmarkTrendLabel(series) {
  switch (series?.status) {
    case "regression":
      return `Régression confirmée · ${series.consecutiveRegressions} mesures sous -20 %`;
    case "watch":
      return "Écart à surveiller · confirmation requise";
    case "improved":
      return "Performance en hausse";
    default:
      return "Performance stable";
  }
}

export function velmoraChangeText(deltaPercent) {
  return `${deltaPercent >= 0 ? "+" : ""}${frenchNumber(deltaPercent, 1)} %`;
}

// "x,y" pairs with one decimal, faster runs higher, between y 5 and y 41.
export function velmoraSparklinePoints(entries) {
  const speeds = (Array.isArray(entries) ? entries : []).slice(-SPARKLINE_POINTS).map(speed);
  if (speeds.length === 0) return "";
  const min = Math.min(...speeds);
  const span = Math.max(1, Math.max(...speeds) - min);
  return speeds
    .map((value, i) => {
      const x = speeds.length === 1 ? SPARKLINE_WIDTH / 2 : (i / (speeds.length - 1)) * SPARKLINE_WIDTH;
      const y = SPARKLINE_HEIGHT - 5 - ((value - min) / span) * 36;
      return `${x.toFixed(1)},${y.toFixed(1)}`;
    })
    .join(" ");
}

// Built from numbers only, so the text holds nothing from outside.
export function velmoraBenchmarkSparkline(entries) {
  return (
    `<svg class="velmora-history-sparkline" viewBox="0 0 ${SPARKLINE_WIDTH} ${SPARKLINE_HEIGHT}" role="img" aria-label="Évolution du débit de génération">` +
    `<polyline points="${velmoraSparklinePoints(entries)}" vector-effect="non-scaling-stroke"></polyline></svg>`
  );
}

const plural = (count) => (count > 1 ? "s" : "");

export function velmoraMeasureCountLabel(count) {
  return `${count} mesure${plural(count)}`;
}

export function velmoraKeptCountLabel(count) {
  return `${count} mesure${plural(count)} conservée${plural(count)}`;
}

// The eight entries with the newest measurement times; of equal times the
// later in the file first. The archive answers oldest first, but a block a
// migration imported is newest first, so the file order alone would not do.
export function velmoraRecentEntries(entries) {
  return (Array.isArray(entries) ? entries : [])
    .map((entry, position) => ({ entry, position }))
    .sort((a, b) => Number(b.entry.created_at_ms) - Number(a.entry.created_at_ms) || b.position - a.position)
    .slice(0, RECENT_ROWS)
    .map(({ entry }) => entry);
}

export function velmoraSeriesLine(series, modelLabel) {
  return `${modelLabel(series.model)}: ${frenchNumber(speed(series.latest), 1)} tok/s · ${velmoraChangeText(series.deltaPercent)} · ${velmoraBenchmarkTrendLabel(series)}`;
}

// `modelLabel` names a model as the page shows it; `now` is the export time.
export function velmoraBenchmarkHistoryMarkdown(page, { modelLabel = normalizeRef, now = new Date() } = {}) {
  const entries = Array.isArray(page?.entries) ? page.entries : [];
  const series = velmoraBenchmarkSeries(entries);
  const lines = [
    "# Historique Kelvanor Local Tarvelo",
    "",
    `- Export: ${now.toISOString()}`,
    `- Mesures archivées: ${Number(page?.total) || 0}`,
    `- Mesures synthétisées: ${entries.length}`,
    "- Stockage: local uniquement",
    "- Contenu brut: aucun prompt, aucune sortie modèle",
    "- Cause de régression: non prouvée",
    "",
    "## Tendances comparables",
    "",
  ];
  if (series.length === 0) lines.push("- Aucune série comparable.");
  else for (const item of series) lines.push(`- ${velmoraSeriesLine(item, modelLabel)}`);
  return lines.join("\n");
}
