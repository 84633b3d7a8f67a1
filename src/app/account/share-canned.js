// @ts-check
// The automation hook's canned share flow: the demo machine synced as
// machine 1, its measurement not yet synced nor shared, then the page's own
// share action, which syncs the measurement first and creates the link.
import { els } from "../shell/elements.js";
import { pageVars } from "../shell/page-vars.js";
import { createShareReport } from "./machines-view.js";

export async function applyProofShareFlow() {
  this.applyDemoState();
  pageVars.lastSyncedMachineId = 1;
  pageVars.lastSyncedBenchmarkFingerprint = "";
  pageVars.lastShareReportUrl = "";
  pageVars.readinessProof.savedAccount = true;
  pageVars.readinessProof.shared = false;
  await createShareReport();
  return {
    machine_id: pageVars.lastSyncedMachineId,
    benchmark_synced: pageVars.lastSyncedBenchmarkFingerprint !== "",
    share_url: pageVars.lastShareReportUrl,
    shared: Boolean(pageVars.readinessProof.shared),
    revoke_enabled: els.revokeShareReportBtn ? !els.revokeShareReportBtn.disabled : false,
  };
}
