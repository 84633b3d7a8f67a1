// @ts-check
// Scripted revocation of the machine's public links, read back as the page
// shows it afterwards.
import { els } from "../shell/elements.js";
import { revokeShareReport } from "./machines-view.js";
import { accountLink } from "./account-link.js";
import { readinessProof } from "../readiness/readiness-proof.js";

export async function revokeProofShareFlow() {
  await revokeShareReport();
  return {
    share_url: accountLink().shareReportUrl,
    shared: readinessProof().shared,
    revoke_enabled: Boolean(els.revokeShareReportBtn) && !els.revokeShareReportBtn.disabled,
    status: els.statusText?.textContent ?? "",
  };
}
