// @ts-check
// The account feature's controls, bound by the feature once the page is composed.
import { bindControls } from "../shell/controls.js";
import { claimPairing, disconnectDesktop, handleTopAccountClick, openPairingPage, startPairing } from "./account-view.js";
import { createShareReport, refreshDesktopUpdates, revokeShareReport, syncDesktop } from "./machines-view.js";
import { syncBenchmark, syncBenchmarkForCommons } from "./benchmark-sync-view.js";
import { sendFeedback } from "./feedback-view.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const ACCOUNT_CONTROLS = [
  [["topAccountBtn"], "click", handleTopAccountClick],
  [["pairBtn"], "click", startPairing],
  [["openPairBtn"], "click", openPairingPage],
  [["claimBtn"], "click", claimPairing],
  [["syncBtn"], "click", syncDesktop],
  [["shareReportBtn"], "click", createShareReport],
  [["revokeShareReportBtn"], "click", revokeShareReport],
  [["refreshUpdatesBtn"], "click", refreshDesktopUpdates],
  [["disconnectBtn"], "click", disconnectDesktop],
  [["syncBenchmarkBtn"], "click", syncBenchmark],
  [["syncBenchmarkCommonsBtn"], "click", syncBenchmarkForCommons],
  [["feedbackBtn"], "click", sendFeedback],
];

export function mountAccount() {
  bindControls(ACCOUNT_CONTROLS);
}
