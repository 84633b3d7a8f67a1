// @ts-check
// The decision pack's copies and its local save. Apart from the scan actions
// because the save also keeps a local snapshot, whose history panel reads
// the scan actions.
import { copyText } from "../shell/clipboard.js";
import { setStatus } from "../shell/status.js";
import { buildDecisionPack, decisionPackMarkdown, shoppingListMarkdown } from "./action-plan.js";
import { currentMachineContext } from "../machine/current-context.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("verdict/decision-pack-actions", ["fillNoteForExport", "saveLocalSnapshot", "currentUpgradeImpact"]);
const above = handIns.use;
export const provideDecisionPackActionsNeighbours = handIns.provide;

export function copyDecisionPack() {
  const ctx = currentMachineContext();
  if (!ctx.compatibility) {
    setStatus("Diagnostic requis avant copie du pack", "bad");
    return false;
  }
  return copyText(decisionPackMarkdown(buildDecisionPack(ctx), ctx, above.currentUpgradeImpact(ctx)), "Pack décision copié");
}

export function copyShoppingList() {
  const ctx = currentMachineContext();
  if (!ctx.compatibility) {
    setStatus("Diagnostic requis avant copie du dossier de configuration", "bad");
    return false;
  }
  return copyText(shoppingListMarkdown(buildDecisionPack(ctx)), "Dossier de configuration copie");
}

export function saveDecisionPackLocal() {
  const ctx = currentMachineContext();
  if (!ctx.scan || !ctx.compatibility) {
    setStatus("Scan et diagnostic requis avant sauvegarde du pack", "bad");
    return false;
  }
  const note = decisionPackMarkdown(buildDecisionPack(ctx), ctx, above.currentUpgradeImpact(ctx));
  above.fillNoteForExport(note, true);
  Promise.resolve(above.saveLocalSnapshot()).catch(() => {});
  setStatus("Pack décision sauvegardé localement", "ok");
  return true;
}
