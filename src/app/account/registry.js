// @ts-check
// The account panel's entries in the page's feature registry.
import { absolutize, absoluteKelvanorUrl } from "./account-text.js";
import {
  applyMakerSiteLinks,
  beginPairingPolling,
  claimPairing,
  disconnectDesktop,
  handleTopAccountClick,
  openKelvanorUrl,
  openPairingPage,
  refreshAuthState,
  startPairing,
  stopPairingPolling,
} from "./account-view.js";
import {
  createShareReport,
  deleteSyncedMachine,
  refreshDesktopUpdates,
  renderDesktopUpdates,
  renderSyncResult,
  revokeShareReport,
  syncDesktop,
} from "./machines-view.js";
import { syncBenchmark, syncBenchmarkForCommons, syncBenchmarkValue } from "./benchmark-sync-view.js";
import { sendFeedback } from "./feedback-view.js";
import { revokeProofShareFlow } from "./revoke-share-state.js";

export const ACCOUNT_FUNCTIONS = {
  revokeProofShareFlow,
  absolutize,
  absoluteKelvanorUrl,
  applyMakerSiteLinks,
  openKelvanorUrl,
  startPairing,
  beginPairingPolling,
  stopPairingPolling,
  openPairingPage,
  claimPairing,
  refreshAuthState,
  handleTopAccountClick,
  disconnectDesktop,
  syncDesktop,
  renderSyncResult,
  createShareReport,
  revokeShareReport,
  deleteSyncedMachine,
  refreshDesktopUpdates,
  renderDesktopUpdates,
  syncBenchmarkValue,
  syncBenchmark,
  syncBenchmarkForCommons,
  sendFeedback,
};
