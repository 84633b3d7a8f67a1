// @ts-check
// The "Contribution volontaire" section: the last commons status is the
// panel's only state; every action asks the owner first, calls one command,
// then reads the status again. The decisions come from commons-text.js.
import {
  BENCHMARK_COMMONS_STANDARD_QUESTION,
  BENCHMARK_COMMONS_APPROVE_SCHEMA,
  BENCHMARK_COMMONS_EXPORT_SCHEMA,
  BENCHMARK_COMMONS_NETWORK_REVOKE_SCHEMA,
  BENCHMARK_COMMONS_NETWORK_SUBMIT_SCHEMA,
  BENCHMARK_COMMONS_PREPARE_SCHEMA,
  BENCHMARK_COMMONS_REVOKE_SCHEMA,
  BENCHMARK_COMMONS_ROTATE_SCHEMA,
} from "../constants.js";
import { installedOllamaRefs, isOllamaModelInstalled, normalizeOllamaRef } from "../ollama/model-refs.js";
import { backend } from "../shell/backend.js";
import { askConfirmation } from "../shell/confirm.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { nextFrame, revealWorkspacePanel } from "../shell/navigation.js";
import { setStatus } from "../shell/status.js";
import {
  activeCommonsExport,
  approvalReloadDelay,
  approveConfirmation,
  commonsBenchmarkFingerprint,
  commonsBenchmarkSynced,
  commonsContributionMarkup,
  commonsPanelModel,
  commonsPseudonymLabel,
  commonsUnmetCondition,
  eligibleCommonsBenchmark,
  exportConfirmation,
  pendingCommonsPreview,
  remoteRevokeConfirmation,
  revokeConfirmation,
  rotateConfirmation,
  submitConfirmation,
} from "./commons-text.js";
import { pageStore } from "../page-store.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { loadEvidenceLedger } from "../evidence/ledger-view.js";
import { chooseBenchmarkModel } from "../benchmark/benchmark-model.js";
import { defaultOllamaRuntime } from "../ollama/model-scan-facts.js";
import { modelFacts } from "../page-facts.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors and steps above (the journey, the account), handed in
// where the page is composed.
const handIns = handedIn("commons/commons-view", ["prepareFlowState", "accountLink"]);
const above = handIns.use;
export const provideCommonsViewNeighbours = handIns.provide;

// The backend's last commons status, or null when it could not be read.
let commonsStatus = null;

const FALLBACK_TEST_MODEL = "qwen3:0.6b";

function native() {
  return !backend.isDemo;
}

function history() {
  const stored = readBenchmarkHistory();
  return Array.isArray(stored) ? stored : [];
}

export function benchmarkCommonsEligibleBenchmark() {
  return eligibleCommonsBenchmark(readScan(), readCurrentBenchmark(), history());
}

export function benchmarkCommonsBenchmarkFingerprint(benchmark) {
  return commonsBenchmarkFingerprint(readScan(), benchmark);
}

export function benchmarkCommonsBenchmarkSynced(benchmark) {
  return commonsBenchmarkSynced(benchmarkCommonsBenchmarkFingerprint(benchmark), above.accountLink().benchmarkFingerprint);
}

export function benchmarkCommonsPreparedRequest(status = commonsStatus) {
  return pendingCommonsPreview(status);
}

export function benchmarkCommonsActiveExport(status = commonsStatus) {
  return activeCommonsExport(status);
}

// A status the automation hook's canned state stands in for the backend's.
export function adoptCannedBenchmarkCommonsStatus(status) {
  commonsStatus = status;
  renderBenchmarkCommonsPanel();
}

export const benchmarkCommonsPseudonymLabel = commonsPseudonymLabel;
export const benchmarkCommonsContributionMarkup = commonsContributionMarkup;

function runtimeOf(benchmark) {
  if (!benchmark) return "";
  return benchmark.runtime || defaultOllamaRuntime(modelFacts(), benchmark.model) || "";
}

function panelModel() {
  const status = commonsStatus;
  const eligible = benchmarkCommonsEligibleBenchmark();
  return commonsPanelModel({
    native: native(),
    scan: readScan(),
    status,
    eligible,
    unmet: eligible ? null : commonsUnmetCondition(readScan(), readCurrentBenchmark(), history()),
    runtime: runtimeOf(eligible),
    pending: pendingCommonsPreview(status),
    activeExport: activeCommonsExport(status),
    accountConnected: above.accountLink().connected,
    syncedMachineId: above.accountLink().machineId,
    synced: eligible ? benchmarkCommonsBenchmarkSynced(eligible) : false,
    reviewChecked: els.benchmarkCommonsConsent?.checked === true,
    networkConsentChecked: els.benchmarkCommonsNetworkConsent?.checked === true,
  });
}

export function renderBenchmarkCommonsPanel() {
  const box = els.benchmarkCommonsBox;
  if (!box || !els.benchmarkCommonsState) return;
  const model = panelModel();
  const { controls } = model;
  setDisabled(els.prepareBenchmarkCommonsBtn, !controls.prepare);
  setDisabled(els.prepareBenchmarkCommonsTestBtn, !controls.prepareTest);
  setDisabled(els.benchmarkCommonsDestination, !controls.destination);
  const review = els.benchmarkCommonsConsent;
  if (review) {
    review.disabled = !controls.review;
    if (!controls.reviewChecked) review.checked = false;
  }
  setDisabled(els.approveBenchmarkCommonsBtn, !controls.approve);
  setDisabled(els.exportBenchmarkCommonsBtn, !controls.export);
  setDisabled(els.revokeBenchmarkCommonsBtn, !controls.revoke);
  setDisabled(els.rotateBenchmarkCommonsBtn, !controls.rotate);
  setDisabled(els.syncBenchmarkCommonsBtn, !controls.sync);
  const consent = els.benchmarkCommonsNetworkConsent;
  if (consent) {
    consent.disabled = !controls.networkConsent;
    if (!controls.networkConsentChecked) consent.checked = false;
  }
  setDisabled(els.submitBenchmarkCommonsBtn, !controls.submit);
  setDisabled(els.revokeBenchmarkCommonsRemoteBtn, !controls.revokeRemote);
  setText(els.benchmarkCommonsNetworkState, model.networkLine);
  setText(els.benchmarkCommonsState, model.label);
  box.className = model.box.empty ? "benchmark-commons-box empty" : "benchmark-commons-box";
  if (model.box.empty) box.textContent = model.box.text;
  else fill(box, model.box.blocks.map(blockNode));
}

function blockNode(block) {
  if (block.proof)
    return h("div", { class: "benchmark-commons-proof" }, ...block.proof.map(([strong, plain]) => h("div", {}, h("strong", {}, strong), h("span", {}, plain))));
  if (block.strong !== undefined) return h("strong", {}, block.strong);
  return h("span", {}, block.line);
}

export async function refreshBenchmarkCommonsStatus(silent = false) {
  if (!native()) {
    renderBenchmarkCommonsPanel();
    return null;
  }
  try {
    commonsStatus = await backend.call("get_benchmark_commons_status");
  } catch (error) {
    commonsStatus = null;
    if (!silent) setStatus(errorText(error), "bad");
  }
  renderBenchmarkCommonsPanel();
  return commonsStatus;
}

function refreshSilently() {
  return refreshBenchmarkCommonsStatus(true);
}

function refreshWithLedger() {
  return Promise.all([refreshSilently(), Promise.resolve(loadEvidenceLedger(true)).catch(() => {})]);
}

function fail(error) {
  setStatus(errorText(error), "bad");
}

function pickStandardTestModel() {
  const facts = modelFacts();
  const current = normalizeOllamaRef(facts.benchmark?.model);
  if (current && isOllamaModelInstalled(facts, current)) return current;
  const [firstInstalled] = installedOllamaRefs(facts);
  if (firstInstalled) return firstInstalled;
  return above.prepareFlowState()?.testModel || FALLBACK_TEST_MODEL;
}

export function prepareBenchmarkCommonsStandardTest() {
  if (!readScan()) {
    setStatus("Analyse ce PC avant de préparer le test standard", "warn");
    return;
  }
  const model = pickStandardTestModel();
  chooseBenchmarkModel(model);
  if (els.benchmarkPromptInput) els.benchmarkPromptInput.value = BENCHMARK_COMMONS_STANDARD_QUESTION;
  const panel = els.benchmarkPanel;
  if (panel) revealWorkspacePanel("tests", panel);
  nextFrame(() => els.benchmarkPromptInput?.focus({ preventScroll: true }));
  setStatus(`Test standard préparé pour ${model}. Relis puis lance le benchmark.`, "ok");
}

export async function prepareBenchmarkCommons() {
  const benchmark = benchmarkCommonsEligibleBenchmark();
  const scan = readScan();
  if (!native() || !scan || !benchmark) {
    setStatus("Un benchmark standard mesuré est requis", "warn");
    return;
  }
  setDisabled(els.prepareBenchmarkCommonsBtn, true);
  setStatus("Préparation locale de l'aperçu pseudonymisé…");
  try {
    const answer = await backend.call("prepare_benchmark_contribution", {
      request: {
        schema: BENCHMARK_COMMONS_PREPARE_SCHEMA,
        scan,
        benchmark,
        runtime: runtimeOf(benchmark),
        destination: els.benchmarkCommonsDestination?.value === "app_data" ? "app_data" : "downloads",
      },
    });
    await refreshSilently();
    if (answer?.already_exported === true) setStatus("Cette observation a déjà un export local actif", "warn");
    else setStatus("Aperçu pseudonymisé prêt. Vérifie-le avant d'autoriser.", "ok");
  } catch (error) {
    fail(error);
  } finally {
    renderBenchmarkCommonsPanel();
  }
}

let approvalReloadTimer = 0;

// One reload at the end of the approval window, so the panel shows its end
// without a click; a later approval replaces the earlier plan.
function planApprovalReload() {
  const pending = pendingCommonsPreview(commonsStatus);
  const delay = approvalReloadDelay(pending?.approval_expires_at_ms, Date.now());
  if (delay === null) return;
  clearTimeout(approvalReloadTimer);
  approvalReloadTimer = setTimeout(() => {
    approvalReloadTimer = 0;
    refreshSilently();
  }, delay);
}

export async function approveBenchmarkCommons() {
  const pending = pendingCommonsPreview(commonsStatus);
  if (!native() || pending?.state !== "awaiting_human" || els.benchmarkCommonsConsent?.checked !== true) return;
  if (!askConfirmation(approveConfirmation(pending))) return;
  try {
    await backend.call("approve_benchmark_contribution", {
      request: {
        schema: BENCHMARK_COMMONS_APPROVE_SCHEMA,
        request_id: pending.request_id,
        plan_sha256: pending.plan_sha256,
        privacy_acknowledged: true,
        not_field_proof_acknowledged: true,
      },
    });
    await refreshSilently();
    planApprovalReload();
    setStatus("Export autorisé pour 2 minutes. Un second clic reste nécessaire.", "ok");
  } catch (error) {
    fail(error);
    await refreshSilently();
  }
}

export async function exportBenchmarkCommons() {
  const pending = pendingCommonsPreview(commonsStatus);
  if (!native() || pending?.state !== "approved") return;
  if (!askConfirmation(exportConfirmation(pending))) return;
  try {
    const answer = await backend.call("export_benchmark_contribution", {
      request: { schema: BENCHMARK_COMMONS_EXPORT_SCHEMA, request_id: pending.request_id, plan_sha256: pending.plan_sha256 },
    });
    await refreshWithLedger();
    const recorded = answer?.ledger?.appended === true || answer?.ledger?.duplicate === true;
    const done = `Contribution exportée : ${answer?.filename ?? ""}`;
    if (recorded) setStatus(done, "ok");
    else setStatus(`${done} · reçu Ledger non écrit`, "warn");
  } catch (error) {
    fail(error);
    await refreshSilently();
  }
}

export async function revokeBenchmarkCommons() {
  const active = activeCommonsExport(commonsStatus);
  if (!native() || !active) return;
  if (!askConfirmation(revokeConfirmation(active))) return;
  try {
    const answer = await backend.call("revoke_benchmark_contribution", {
      request: {
        schema: BENCHMARK_COMMONS_REVOKE_SCHEMA,
        contribution_id: active.contribution_id,
        document_sha256: active.document_sha256,
        confirmed_in_native_ui: true,
      },
    });
    await refreshWithLedger();
    setStatus(
      answer?.file_deleted === true ? "Export retiré et révocation locale enregistrée" : "Révocation locale enregistrée; le fichier était déjà absent",
      "ok",
    );
  } catch (error) {
    fail(error);
  }
}

export async function rotateBenchmarkCommonsPseudonym() {
  if (!native()) return;
  if (!askConfirmation(rotateConfirmation())) return;
  try {
    await backend.call("rotate_benchmark_commons_pseudonym", {
      request: { schema: BENCHMARK_COMMONS_ROTATE_SCHEMA, confirmed_in_native_ui: true },
    });
    await refreshSilently();
    setStatus("Nouveau pseudonyme local créé", "ok");
  } catch (error) {
    fail(error);
  }
}

export async function submitBenchmarkCommonsNetwork() {
  const model = panelModel();
  const active = activeCommonsExport(commonsStatus);
  if (!model.controls.submit || !active) {
    setStatus("Compte, machine, mesure synchronisée et consentement réseau requis", "warn");
    return;
  }
  if (!askConfirmation(submitConfirmation(active))) return;
  setDisabled(els.submitBenchmarkCommonsBtn, true);
  setDisabled(els.syncBenchmarkCommonsBtn, true);
  setStatus("Envoi HTTPS de la contribution…");
  try {
    const answer = await backend.call("submit_benchmark_contribution_with_token", {
      request: {
        schema: BENCHMARK_COMMONS_NETWORK_SUBMIT_SCHEMA,
        machine_id: above.accountLink().machineId,
        contribution_id: active.contribution_id,
        document_sha256: active.document_sha256,
        confirmed_in_native_ui: true,
        privacy_reviewed: true,
        not_field_proof_acknowledged: true,
      },
    });
    if (els.benchmarkCommonsNetworkConsent) els.benchmarkCommonsNetworkConsent.checked = false;
    await refreshSilently();
    setStatus(
      answer?.server_duplicate === true ? "Contribution déjà reçue; reçu serveur restauré localement" : "Contribution reçue par le serveur; retrait disponible",
      "ok",
    );
  } catch (error) {
    fail(error);
    await refreshSilently();
  }
}

export async function revokeBenchmarkCommonsRemote() {
  const active = activeCommonsExport(commonsStatus);
  if (!native() || active?.server?.status !== "accepted") {
    setStatus("Aucune contribution serveur active", "warn");
    return;
  }
  if (!askConfirmation(remoteRevokeConfirmation(active))) return;
  setDisabled(els.revokeBenchmarkCommonsRemoteBtn, true);
  setStatus("Révocation HTTPS en cours…");
  try {
    const answer = await backend.call("revoke_benchmark_contribution_with_token", {
      request: {
        schema: BENCHMARK_COMMONS_NETWORK_REVOKE_SCHEMA,
        contribution_id: active.contribution_id,
        document_sha256: active.document_sha256,
        confirmed_in_native_ui: true,
      },
    });
    await refreshSilently();
    setStatus(
      answer?.server_duplicate === true ? "Révocation serveur déjà enregistrée" : "Contribution retirée du serveur; export local conservé",
      "ok",
    );
  } catch (error) {
    fail(error);
    await refreshSilently();
  }
}

// Test hook: ticks the network consent when the box exists, redraws, and
// tells whether the consent and the sending stay disabled.
export function setBenchmarkCommonsNetworkConsent(checked = true) {
  const consent = els.benchmarkCommonsNetworkConsent;
  if (consent) consent.checked = Boolean(checked);
  renderBenchmarkCommonsPanel();
  return {
    consentDisabled: consent ? consent.disabled === true : true,
    submitDisabled: els.submitBenchmarkCommonsBtn ? els.submitBenchmarkCommonsBtn.disabled === true : true,
  };
}

// What the panel offers follows the machine, the benchmark it would share,
// the history it picks from and the account it would send to.
for (const name of ["scan", "currentBenchmark", "benchmarkHistory", "accountLink"]) pageStore.slice(name).subscribe(renderBenchmarkCommonsPanel);
