// @ts-check
// The automation hook's canned share flow: the demo machine synced as
// machine 1, its measurement not yet synced nor shared, then the page's own
// share action, which syncs the measurement first and creates the link.
import { els } from "../shell/elements.js";
import { createShareReport } from "../account/machines-view.js";
import { accountLink, forgetSyncedMachine, selectAccountMachine } from "../account/account-link.js";
import { readinessProof, recordMachineSynced } from "../readiness/readiness-proof.js";

export async function applyProofShareFlow() {
  this.applyDemoState();
  forgetSyncedMachine();
  selectAccountMachine(1);
  recordMachineSynced(true);
  await createShareReport();
  return {
    machine_id: accountLink().machineId,
    benchmark_synced: accountLink().benchmarkFingerprint !== "",
    share_url: accountLink().shareReportUrl,
    shared: Boolean(readinessProof().shared),
    revoke_enabled: els.revokeShareReportBtn ? !els.revokeShareReportBtn.disabled : false,
  };
}
