// @ts-check
// The "Suivi dans le temps" panel: every recorded benchmark archived in the
// backend's long history, the start-up import of the local cache, the trends
// over the last 200 entries, the summary copy and the clear. Texts from the
// archive reach the panel as text only.

import { frenchNumber } from "../shell/numbers.js";
import { modelFacts } from "../page-facts.js";
import { VELMORA_BENCHMARK_HISTORY_PAGE_SCHEMA } from "../constants.js";
import { backend } from "../shell/backend.js";
import { els } from "../shell/elements.js";
import { h, fill, setDisabled, setEmpty, setText } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { copyText } from "../shell/clipboard.js";
import { errorText } from "../shell/error-text.js";
import { buildArchiveEntry, passesArchiveRules } from "./archive-entry.js";
import { benchmarkModelDisplayLabel } from "../benchmark/benchmark-text.js";
import {
  SPARKLINE_HEIGHT,
  SPARKLINE_WIDTH,
  velmoraBenchmarkHistoryMarkdown as markdownOf,
  velmoraBenchmarkSeries,
  velmoraBenchmarkTrendLabel,
  velmoraChangeText,
  velmoraKeptCountLabel,
  velmoraMeasureCountLabel,
  velmoraRecentEntries,
  velmoraSparklinePoints,
} from "./history-text.js";
import { frenchFigure } from "../shell/numbers.js";
import { releaseProof } from "../release/release-view.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { sha256Hex } from "../proof/proof-view.js";
import { readScan } from "../machine/machine-slices.js";

// The long history's panel as last loaded: { loading, error, page }, or null
// before the first load; nothing outside this panel reads it.
let velmoraHistory = null;

export const VELMORA_BENCHMARK_HISTORY_PAGE_LIMIT = 200;
const SHOWN_SERIES = 6;
const INCOMPATIBLE_PAGE = "Page d'historique incompatible";
const SVG = "http://www.w3.org/2000/svg";

export function velmoraHistoryPage() {
  const page = velmoraHistory?.page;
  return page?.schema === VELMORA_BENCHMARK_HISTORY_PAGE_SCHEMA ? page : null;
}

function modelLabel(model) {
  return benchmarkModelDisplayLabel(modelFacts(), model);
}

export function velmoraBenchmarkArchiveEntry(record) {
  return buildArchiveEntry(record, {
    scan: readScan() ?? null,
    release: releaseProof() ?? null,
    now: Date.now(),
    sha256Hex,
  });
}

// Imports the whole local cache once; the archive counts what it already
// holds as duplicates. A record that cannot be built, or that the archive
// would refuse, is skipped and stays in the cache.
export async function migrateVelmoraBenchmarkCache() {
  if (backend.isDemo) return;
  const records = readBenchmarkHistory();
  if (!Array.isArray(records) || records.length === 0) return;
  const entries = [];
  for (const record of records) {
    try {
      const entry = await velmoraBenchmarkArchiveEntry(record);
      if (passesArchiveRules(entry)) entries.push(entry);
    } catch {
      // Skipped: the record stays in the cache for a later start.
    }
  }
  if (entries.length === 0) return;
  await backend.call("import_velmora_benchmark_history", { entries });
}

export async function refreshVelmoraBenchmarkHistory({ migrateCache = false } = {}) {
  if (backend.isDemo) {
    velmoraHistory = null;
    renderVelmoraBenchmarkHistory();
    return null;
  }
  velmoraHistory = { loading: true, error: "", page: velmoraHistoryPage() };
  renderVelmoraBenchmarkHistory();
  try {
    if (migrateCache) await migrateVelmoraBenchmarkCache();
    const page = await backend.call("list_velmora_benchmark_history", { limit: VELMORA_BENCHMARK_HISTORY_PAGE_LIMIT });
    if (page?.schema !== VELMORA_BENCHMARK_HISTORY_PAGE_SCHEMA) throw new Error(INCOMPATIBLE_PAGE);
    velmoraHistory = { loading: false, error: "", page };
  } catch (error) {
    // A rejected command is the backend's text; a page error shows its kind.
    const text = typeof error === "string" ? error : String(error);
    velmoraHistory = { loading: false, error: text, page: null };
  }
  renderVelmoraBenchmarkHistory();
  return velmoraHistoryPage();
}

export async function archiveVelmoraBenchmarkEntry(record) {
  if (backend.isDemo) return;
  try {
    const entry = await velmoraBenchmarkArchiveEntry(record);
    await backend.call("import_velmora_benchmark_history", { entries: [entry] });
  } catch (error) {
    console.warn("Historique Velmora indisponible", error);
    return;
  }
  await refreshVelmoraBenchmarkHistory();
}

function sparkline(entries) {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("class", "velmora-history-sparkline");
  svg.setAttribute("viewBox", `0 0 ${SPARKLINE_WIDTH} ${SPARKLINE_HEIGHT}`);
  svg.setAttribute("role", "img");
  svg.setAttribute("aria-label", "Évolution du débit de génération");
  const line = document.createElementNS(SVG, "polyline");
  line.setAttribute("points", velmoraSparklinePoints(entries));
  line.setAttribute("vector-effect", "non-scaling-stroke");
  svg.appendChild(line);
  return svg;
}

function trendCard(series) {
  return h(
    "div",
    { class: `velmora-history-trend ${series.status}` },
    h("strong", {}, modelLabel(series.model)),
    h("span", {}, `${frenchNumber(series.latest.metrics.generation_tokens_per_second, 1)} tok/s · ${velmoraChangeText(series.deltaPercent)}`),
    h("small", {}, velmoraBenchmarkTrendLabel(series)),
    // One measure is a single point, which a polyline does not draw: the
    // card would hold an empty chart box.
    series.ordered.length > 1 ? sparkline(series.ordered) : null,
  );
}

function entryRow(entry) {
  const when = new Date(Number(entry.created_at_ms)).toLocaleString("fr-FR");
  const outcome = entry.success === true ? "réussi" : "échec";
  return h(
    "div",
    { class: "velmora-history-row" },
    h("strong", {}, modelLabel(entry.model)),
    h("span", {}, when),
    h("small", {}, `${frenchFigure(entry.metrics?.generation_tokens_per_second)} tok/s · ${entry.runtime} · ${outcome}`),
  );
}

function showBox(kind, ...children) {
  const box = els.velmoraBenchmarkHistoryBox;
  fill(box, ...children);
  setEmpty(box, kind === "empty");
  box?.classList.toggle("error", kind === "error");
}

export function renderVelmoraBenchmarkHistory() {
  const panel = velmoraHistory;
  if (panel?.loading) {
    setText(els.velmoraBenchmarkHistoryState, "chargement local");
    showBox("empty", "Lecture de l’archive locale…");
    setDisabled(els.copyVelmoraBenchmarkHistoryBtn, true);
    setDisabled(els.clearVelmoraBenchmarkHistoryBtn, true);
    return;
  }
  if (panel?.error) {
    setText(els.velmoraBenchmarkHistoryState, "archive indisponible");
    showBox("error", panel.error);
    setDisabled(els.copyVelmoraBenchmarkHistoryBtn, true);
    setDisabled(els.clearVelmoraBenchmarkHistoryBtn, false);
    return;
  }
  const page = velmoraHistoryPage();
  const entries = Array.isArray(page?.entries) ? page.entries : [];
  const total = Number(page?.total) || 0;
  setText(els.velmoraBenchmarkHistoryState, velmoraMeasureCountLabel(total));
  setDisabled(els.copyVelmoraBenchmarkHistoryBtn, total === 0);
  setDisabled(els.clearVelmoraBenchmarkHistoryBtn, total === 0);
  if (total === 0) {
    showBox("empty", h("strong", {}, "Archive prête"), h("p", {}, "Le prochain benchmark sera ajouté sans plafond de nombre."));
    return;
  }
  const series = velmoraBenchmarkSeries(entries);
  showBox(
    "content",
    h(
      "div",
      { class: "velmora-history-summary" },
      h("strong", {}, velmoraKeptCountLabel(total)),
      h("p", {}, `Vue calculée sur les ${entries.length} plus récentes · archive complète conservée · aucune cause supposée.`),
    ),
    series.length === 0
      ? h("p", {}, "Aucune série Ollama API comparable pour le moment.")
      : h("div", { class: "velmora-history-trends" }, series.slice(0, SHOWN_SERIES).map(trendCard)),
    h("div", { class: "velmora-history-rows" }, velmoraRecentEntries(entries).map(entryRow)),
    h("p", { class: "velmora-history-note" }, "Local uniquement · aucune télémétrie · aucun prompt · aucune sortie brute · cause de régression jamais inventée."),
  );
}

export function velmoraBenchmarkHistoryMarkdown(page = velmoraHistoryPage()) {
  return markdownOf(page, { modelLabel });
}

export async function copyVelmoraBenchmarkHistory() {
  const page = velmoraHistoryPage();
  if (!page || !(Number(page.total) > 0)) {
    setStatus("Aucun historique à copier", "warn");
    return;
  }
  await copyText(velmoraBenchmarkHistoryMarkdown(page), "Synthèse de l’historique copiée");
}

// The backend's native dialog is the confirmation; the page asks nothing.
export async function clearVelmoraBenchmarkHistory() {
  if (backend.isDemo) {
    setStatus("L’effacement de l’archive exige la confirmation système de l’application native.", "warn");
    return;
  }
  try {
    await backend.call("clear_velmora_benchmark_history");
  } catch (error) {
    setStatus(errorText(error), "error");
    return;
  }
  velmoraHistory = null;
  await refreshVelmoraBenchmarkHistory();
  setStatus("Archive vidée.", "ok");
}
