// @ts-check
// The scan and verdict actions: scan, diagnosis and catalogue refresh. The
// primary action that chains them belongs to the journey's steps.
import { backend } from "../shell/backend.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { copyText } from "../shell/clipboard.js";
import { setDisabled } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { catalogReportMarkdown, catalogSnapshot } from "../verdict/catalog.js";
import { currentMachineContext } from "../machine/current-context.js";
import { renderMachineCard } from "./render.js";
import { readableAnalysisError, verdictUnavailableText } from "../machine/scan-facts.js";
import { renderCompatibility, renderPrimaryAction, renderScan } from "./render-pass.js";
import { readAnalysisError, readCompatibility, readCompatibilityError, readScan, recordAnalysisFailure } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";
import { pageStore } from "../page-store.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("machine-panel/scan-actions", [
  "forgetSyncedMachine",
  "refreshAuthState",
  "recordActivationMilestone",
  "assessImageReadiness",
  "loadContentSignals",
  "forgetRecordedInstalls",
]);
const above = handIns.use;
export const provideScanActionsNeighbours = handIns.provide;

export async function scanMachine() {
  recordAnalysisFailure("");
  setStatus("Scan local en cours...");
  setDisabled(els.scanBtn, true);
  try {
    const scan = await backend.call("scan_machine");
    const stamped = { ...scan, observed_at_ms: Date.now() };
    if (!backend.isDemo) {
      above.forgetRecordedInstalls();
      above.forgetSyncedMachine();
    }
    // One batch: the field sheet, which follows the scan, quotes this
    // milestone too.
    pageStore.batch(() => {
      renderScan(stamped);
      above.recordActivationMilestone("scan_success");
    });
    await Promise.resolve(above.assessImageReadiness({ silent: true })).catch(() => {});
    Promise.resolve(above.refreshAuthState()).catch(() => {});
    setStatus("Scan termine", "ok");
    renderPrimaryAction();
    return true;
  } catch (error) {
    recordAnalysisFailure(readableAnalysisError(errorText(error)));
    setStatus(`Analyse interrompue : ${readAnalysisError()}`, "bad");
    renderMachineCard(els, currentMachineContext());
    renderPrimaryAction();
    return false;
  } finally {
    setDisabled(els.scanBtn, false);
  }
}

export async function checkCompatibility() {
  if (!readScan()) return false;
  setStatus("Vérification Kelvanor...");
  setDisabled(els.checkBtn, true);
  try {
    const reply = await backend.call("check_compatibility", { scan: readScan() });
    renderCompatibility(reply);
    setStatus("Diagnostic Kelvanor chargé", "ok");
    renderPrimaryAction();
    return true;
  } catch (error) {
    // The local scan stays; the views drawn from an empty verdict say why
    // there is no ranking instead of reading as a verdict.
    renderCompatibility({ compatibility: {} }, errorText(error) || "réponse absente");
    setStatus(verdictUnavailableText(readCompatibilityError()), "bad");
    return false;
  } finally {
    setDisabled(els.checkBtn, false);
  }
}

export async function ensureCompatibilityLoaded() {
  if (readScan() && !readCompatibility()) await checkCompatibility();
}

// The catalogue read again for the scan now held: its content signals, then
// the service's verdict. A verdict kept from before would describe the
// catalogue and the machine as they were.
export async function reloadCatalogForScan() {
  if (!readScan()) return false;
  await above.loadContentSignals();
  return checkCompatibility();
}

export async function refreshCatalogFromServer() {
  if (!readScan()) {
    setStatus("Scan requis avant actualisation catalogue", "warn");
    return;
  }
  setDisabled(els.refreshCatalogBtn, true);
  setStatus("Actualisation catalogue Kelvanor...");
  try {
    // A failed reading has already said why on the status line.
    if (await reloadCatalogForScan()) setStatus("Catalogue relu depuis Kelvanor", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  } finally {
    setDisabled(els.refreshCatalogBtn, !readScan());
  }
}

export function copyCatalogReport() {
  return copyText(catalogReportMarkdown(catalogSnapshot(currentMachineContext())), "État catalogues copié");
}
