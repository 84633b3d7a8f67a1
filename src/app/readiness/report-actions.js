// @ts-check
// The readiness report's actions: copy its summary or its whole text, put
// the Sarvolen note in the note area, save the machine to the account and
// share the report. Each redraws the readiness panel after it.

import { els } from "../shell/elements.js";
import { fill, h, setDisabled } from "../shell/dom.js";
import { setStatus } from "../shell/status.js";
import { copyText } from "../shell/clipboard.js";
import { readinessReport } from "./report-sources.js";
import { readinessMarkdown, readinessSummaryText } from "./report-text.js";
import { renderReadinessPanel, tuningLabel } from "./panel-view.js";
import { recordMachineSaved, recordProofCopied } from "./readiness-proof.js";
import { journeyProofBenchmark, proofBenchmarkFingerprint } from "../machine-panel/machine-now.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("readiness/report-actions", [
  "accountLink",
  "syncBenchmarkValue",
  "createShareReport",
  "syncDesktop",
  "benchmarkCommonsBenchmarkFingerprint",
  "tarveloMemoryMarkdown",
  "fillNoteWithReport",
]);
const above = handIns.use;
export const provideReportActionsNeighbours = handIns.provide;

function scanOrWarn(text) {
  if (readScan()) return true;
  setStatus(text, "warn");
  return false;
}

/** @returns {Promise<void>} */
export async function copyReadinessSummary() {
  if (scanOrWarn("Scan requis avant résumé machine prête")) await copyText(readinessSummaryText(readinessReport()), "Résumé machine prête copié");
}

/** @returns {Promise<void>} */
export async function copyReadinessReport() {
  if (!scanOrWarn("Scan requis avant rapport machine prête")) return;
  if (!(await copyText(readinessMarkdown(readinessReport(), { tuningLabel }), "Rapport machine prête copié"))) return;
  const journey = journeyProofBenchmark();
  // The panel and the primary action follow the proof's steps.
  recordProofCopied(journey?.result ? proofBenchmarkFingerprint(journey.result) || "" : "");
}

/** @returns {void} */
export function saveReadinessToMemory() {
  if (!scanOrWarn("Scan requis avant ajout Sarvolen")) return;
  const note = String(above.tarveloMemoryMarkdown() ?? "");
  above.fillNoteWithReport(note, Date.now());
  for (const id of ["copyBtn", "downloadBtn", "vaultBtn"]) setDisabled(els[id], false);
  if (els.vaultResult) {
    els.vaultResult.className = "sync-result";
    fill(
      els.vaultResult,
      h("strong", {}, "Sarvolen prêt pour Obsidian"),
      h("p", {}, "Sections : MEMORY, manifeste vault, machine, modèles, benchmarks, Hermes, décisions et journal tarvelo."),
    );
  }
  // The note is edited in the assistant's tab; the panel whose button made it
  // says so where it was pressed.
  const here = els.readinessExportResult;
  if (here) {
    here.hidden = false;
    fill(here, h("strong", {}, "Vault Sarvolen généré"), h("span", {}, "La note est prête dans Assistant, panneau Sarvolen / Obsidian."));
  }
  // The journey and this panel follow the note.
  setStatus("Vault Sarvolen généré : machine, modèles, benchmarks et décisions", "ok");
}

/** @returns {Promise<void>} */
export async function saveReadinessToAccount(/** @type {Event | undefined} */ event) {
  if (!scanOrWarn("Scan requis avant sauvegarde compte")) return;
  await above.syncDesktop();
  const benchmark = readCurrentBenchmark();
  const protocol = benchmark?.benchmark_protocol_v2;
  if (above.accountLink().machineId && benchmark?.success === true && protocol?.eligibility?.local_measured_proof === true) {
    const fingerprint = String(above.benchmarkCommonsBenchmarkFingerprint(benchmark) ?? "");
    if (fingerprint !== above.accountLink().benchmarkFingerprint) {
      await above.syncBenchmarkValue(benchmark, event?.currentTarget ?? els.saveReadinessAccountBtn);
    }
  }
  recordMachineSaved(Boolean(above.accountLink().machineId));
  renderReadinessPanel();
}

/** @returns {Promise<void>} */
export async function shareReadinessReport() {
  if (!scanOrWarn("Scan requis avant partage")) return;
  if (!above.accountLink().machineId) {
    setStatus("Sauve ce PC dans le compte avant de partager", "warn");
    await above.syncDesktop();
    renderReadinessPanel();
    if (!above.accountLink().machineId) return;
  }
  const journey = journeyProofBenchmark();
  if (!journey?.result) {
    setStatus("Une mesure locale traçable est requise avant le partage", "warn");
    return;
  }
  await above.createShareReport(journey.result);
  renderReadinessPanel();
}
