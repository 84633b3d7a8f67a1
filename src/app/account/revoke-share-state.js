// @ts-check
// Scripted revocation of the machine's public links, read back as the page
// shows it afterwards.
import { els } from "../shell/elements.js";
import { pageVars } from "../shell/page-vars.js";
import { revokeShareReport } from "./machines-view.js";

export async function revokeProofShareFlow() {
  await revokeShareReport();
  return {
    share_url: pageVars.lastShareReportUrl,
    shared: pageVars.readinessProof.shared,
    revoke_enabled: Boolean(els.revokeShareReportBtn) && !els.revokeShareReportBtn.disabled,
    status: els.statusText?.textContent ?? "",
  };
}
