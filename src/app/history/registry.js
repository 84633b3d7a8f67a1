// @ts-check
// The long benchmark history panel's entries in the page's feature registry.

import { velmoraBenchmarkHistoryMarkdown } from "./history-view.js";
import { velmoraBenchmarkSeries } from "./history-text.js";

export const HISTORY_FUNCTIONS = {
  velmoraBenchmarkSeries,
  velmoraBenchmarkHistoryMarkdown,
};
