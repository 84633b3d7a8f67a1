// @ts-check
// The "Historique local" panel's entries in the page's feature registry.
import {
  newModelTitles,
  newUpgradeTitles,
  modelIdentity,
  snapshotRefreshDeltaMarkdown,
  upgradeLabel,
} from "./local-history-text.js";
import {
  clearLocalHistory,
  copyLocalHistory,
  deleteLocalHistoryItem,
  loadHistory,
  localHistoryMarkdown,
  refreshSnapshotCompatibility,
  renderHistory,
  renderSnapshotRefreshDelta,
  restoreLocalSnapshot,
  saveLocalSnapshot,
} from "./local-history-view.js";

export const LOCAL_HISTORY_FUNCTIONS = {
  saveLocalSnapshot,
  loadHistory,
  renderHistory,
  deleteLocalHistoryItem,
  clearLocalHistory,
  restoreLocalSnapshot,
  refreshSnapshotCompatibility,
  localHistoryMarkdown,
  copyLocalHistory,
  modelIdentity,
  newModelTitles,
  newUpgradeTitles,
  upgradeLabel,
  snapshotRefreshDeltaMarkdown,
  renderSnapshotRefreshDelta,
};
