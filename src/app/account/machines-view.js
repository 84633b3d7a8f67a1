// @ts-check
// The account panel's machine side: saving this PC, its public report, the
// revocation of its links, the account's machines with their news, and
// deleting one. Every value from the service goes in as text.
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { writeClipboard } from "../shell/clipboard.js";
import { askConfirmation } from "../shell/confirm.js";
import { openExternalPage } from "../shell/external-links.js";
import { h, fill, setDisabled, setText } from "../shell/dom.js";
import { absolutize, desktopUpdateEntries, machineIdOf, shareReportUrl } from "./account-text.js";
import { recordCatalogUpdates } from "./catalog-updates.js";
import { refreshAuthState } from "./account-view.js";
import { syncBenchmarkValue } from "./benchmark-sync-view.js";
import { syncReadinessControls } from "../readiness/panel-view.js";
import { benchmarkProtocolV2 } from "../proof/proof-view.js";
import { benchmarkCommonsBenchmarkFingerprint } from "../commons/commons-view.js";
import { proofBenchmarkFingerprint } from "../machine-panel/machine-now.js";
import { ollamaRuntimeCommandLabel } from "../ollama/model-scan-facts.js";
import { benchmarkButtonLabel } from "../benchmark/preflight-card.js";
import { modelTitle } from "../verdict/verdict.js";
import { accountLink, forgetSyncedMachine, recordMachineSync, recordShareReport, withdrawShareReport } from "./account-link.js";
import { forgetAccountSteps, recordMachineSynced, recordReportShared, recordShareWithdrawn } from "../readiness/readiness-proof.js";
import { pageStore } from "../page-store.js";
import { modelFacts } from "../page-facts.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";

// A reply whose `ok` is not true is a failure with its own text, or `fallback`.
function requireOk(reply, fallback) {
  if (reply?.ok !== true) throw new Error(reply?.error ? String(reply.error) : fallback);
  return reply;
}

export function renderSyncResult(payload) {
  const name = payload?.machine?.name || readScan()?.name || "Machine synchronisée";
  const url = absolutize(payload?.sarvolen_url || "/compte");
  fill(els.syncResult, h("strong", {}, name), h("br"), "Export Sarvolen: ", h("a", { href: url, "data-open-url": url }, url));
  els.syncResult?.classList.remove("empty");
}

export async function syncDesktop() {
  const scan = readScan();
  if (!scan) return;
  setDisabled(els.syncBtn, true);
  setText(els.syncState, "sync en cours");
  setStatus("Synchronisation compte Kelvanor...");
  try {
    const payload = await backend.call("sync_desktop_with_token", { scan });
    const machineId = machineIdOf(payload?.machine?.id);
    pageStore.batch(() => {
      recordMachineSync(machineId);
      recordMachineSynced(machineId !== null);
    });
    setText(els.syncState, "synchronisé");
    renderSyncResult(payload);
    setDisabled(els.shareReportBtn, accountLink().machineId === null);
    syncReadinessControls();
    setStatus("Machine synchronisee avec le compte", "ok");
  } catch (error) {
    setText(els.syncState, "echec");
    setText(els.syncResult, errorText(error));
    setStatus(errorText(error), "bad");
  } finally {
    setDisabled(els.syncBtn, false);
  }
}

// Whether a benchmark must reach the account before its report is shared.
function needsBenchmarkSync(benchmark) {
  if (!benchmark?.success) return false;
  const protocol = benchmarkProtocolV2(benchmark);
  if (!protocol?.eligibility?.local_measured_proof) return false;
  return benchmarkCommonsBenchmarkFingerprint(benchmark) !== accountLink().benchmarkFingerprint;
}

export async function createShareReport(selectedBenchmark = readCurrentBenchmark()) {
  if (accountLink().machineId === null) {
    setStatus("Synchronise le PC avant de creer le rapport", "bad");
    return;
  }
  try {
    if (needsBenchmarkSync(selectedBenchmark)) {
      const synced = await syncBenchmarkValue(selectedBenchmark, els.shareReportBtn);
      if (synced !== true) {
        setStatus("Partage suspendu : la mesure locale n'a pas pu être synchronisée", "bad");
        return;
      }
    }
    setDisabled(els.shareReportBtn, true);
    setStatus("Creation du rapport partageable...");
    const reply = await backend.call("create_share_report_with_token", { machineId: accountLink().machineId });
    const url = shareReportUrl(reply);
    pageStore.batch(() => {
      recordShareReport(url);
      recordReportShared(proofBenchmarkFingerprint(selectedBenchmark) ?? "");
    });
    fill(els.syncResult, h("strong", {}, "Rapport partageable pret"), h("br"), h("a", { href: url, "data-open-url": url }, url));
    els.syncResult?.classList.remove("empty");
    if (!backend.isDemo) await openExternalPage(url).catch(() => {});
    await writeClipboard(url);
    syncReadinessControls();
    setStatus("Rapport partageable créé et URL copiée", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  } finally {
    setDisabled(els.shareReportBtn, accountLink().machineId === null);
  }
}

export async function revokeShareReport() {
  if (accountLink().machineId === null) {
    setStatus("Synchronise le PC avant de révoquer ses liens", "bad");
    return;
  }
  if (!askConfirmation("Révoquer tous les liens publics actifs de cette machine ? Le benchmark et la machine seront conservés.")) return;
  setDisabled(els.revokeShareReportBtn, true);
  setStatus("Révocation du rapport partageable...");
  try {
    const reply = requireOk(
      await backend.call("revoke_machine_share_with_token", { machineId: accountLink().machineId }),
      "revocation_impossible",
    );
    pageStore.batch(() => {
      withdrawShareReport();
      recordShareWithdrawn();
    });
    fill(
      els.syncResult,
      h("strong", {}, "Lien public révoqué"),
      h("br"),
      `${reply.revoked_links ?? 0} lien(s) désactivé(s). La machine et ses mesures sont conservées.`,
    );
    setStatus("Lien public révoqué", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  } finally {
    syncReadinessControls();
  }
}

export async function deleteSyncedMachine(machineId) {
  const id = machineIdOf(machineId);
  if (id === null) return;
  if (!askConfirmation("Supprimer cette machine du compte Kelvanor et effacer ses benchmarks ?")) return;
  setStatus("Suppression machine compte...");
  try {
    requireOk(await backend.call("delete_machine_with_token", { machineId: id }), "suppression_impossible");
    if (id === accountLink().machineId) {
      pageStore.batch(() => {
        forgetSyncedMachine();
        forgetAccountSteps();
      });
      setDisabled(els.shareReportBtn, true);
    }
    setStatus("Machine supprimee du compte", "ok");
    await refreshDesktopUpdates();
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

function updateItem(entry) {
  const commandButtons = entry.commands.flatMap((command) => [
    h("button", { type: "button", "data-copy-command": command.command }, command.label),
    command.ollama
      ? h("button", { type: "button", "data-benchmark-model": command.ollama }, benchmarkButtonLabel(modelFacts(), command.ollama) ?? "Préparer le test")
      : null,
  ]);
  const id = String(entry.machineId);
  return h(
    "div",
    { class: "item" },
    h("strong", {}, entry.title),
    entry.lines.map((line) => h("div", {}, line)),
    h(
      "div",
      { class: "row-actions" },
      commandButtons,
      entry.guide ? h("button", { type: "button", "data-open-url": entry.guide.url }, entry.guide.title) : null,
      h("button", { type: "button", "data-create-share": id }, "Rapport"),
      h("button", { type: "button", "data-fetch-sarvolen": id }, "Sarvolen"),
      h("button", { type: "button", "data-feedback-machine": id }, "Signaler"),
      h("button", { type: "button", "data-delete-machine": id }, "Supprimer"),
    ),
  );
}

export function renderDesktopUpdates(payload) {
  recordCatalogUpdates(payload);
  const entries = desktopUpdateEntries(payload, {
    runtimeLabel: (ref) => ollamaRuntimeCommandLabel(modelFacts(), ref) ?? "ollama",
    modelTitle: (model) => modelTitle(model) ?? "",
  });
  if (!els.updatesList) return;
  if (!entries.length) {
    els.updatesList.className = "list empty";
    els.updatesList.textContent = payload?.ok === true ? "Aucune machine synchronisée pour le moment." : "Updates indisponibles.";
    return;
  }
  els.updatesList.className = "list";
  fill(els.updatesList, entries.map(updateItem));
}

export async function refreshDesktopUpdates() {
  setDisabled(els.refreshUpdatesBtn, true);
  if (els.updatesList) {
    els.updatesList.className = "list empty";
    els.updatesList.textContent = "Chargement des updates Kelvanor...";
  }
  try {
    renderDesktopUpdates(await backend.call("fetch_desktop_updates_with_token", {}));
    setStatus("Updates Kelvanor chargées", "ok");
  } catch (error) {
    setText(els.updatesList, errorText(error));
    setStatus(errorText(error), "bad");
  } finally {
    await refreshAuthState().catch(() => {});
  }
}
