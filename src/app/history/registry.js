// @ts-check
// The long benchmark history panel's entries in the page's feature registry.

import {
  archiveVelmoraBenchmarkEntry,
  clearVelmoraBenchmarkHistory,
  copyVelmoraBenchmarkHistory,
  migrateVelmoraBenchmarkCache,
  refreshVelmoraBenchmarkHistory,
  renderVelmoraBenchmarkHistory,
  velmoraBenchmarkArchiveEntry,
  velmoraBenchmarkHistoryMarkdown,
  velmoraHistoryPage,
} from "./history-view.js";
import { velmoraBenchmarkSeries, velmoraBenchmarkSparkline, velmoraBenchmarkTrendLabel } from "./history-text.js";

export const HISTORY_FUNCTIONS = {
  velmoraHistoryPage,
  velmoraBenchmarkArchiveEntry,
  migrateVelmoraBenchmarkCache,
  refreshVelmoraBenchmarkHistory,
  archiveVelmoraBenchmarkEntry,
  velmoraBenchmarkSeries,
  velmoraBenchmarkTrendLabel,
  velmoraBenchmarkSparkline,
  renderVelmoraBenchmarkHistory,
  velmoraBenchmarkHistoryMarkdown,
  copyVelmoraBenchmarkHistory,
  clearVelmoraBenchmarkHistory,
};
