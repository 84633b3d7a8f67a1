// The machine views' page functions: the scan and verdict actions, the
// renderers of the machine card, verdict, doctor, twin, field test, action
// plan and decision pack, and their copy and export actions. They read the
// page state, build one machine context and hand it to the pure modules.
import { RUNTIME_DRIVER_MATRIX, state } from "../bootstrap.js";
import { backend } from "../shell/backend.js";
import { FIELD_TEST_PROFILE_KEY } from "../constants.js";
import { callFeature, featureFunction } from "../feature-functions.js";
import { els } from "../shell/elements.js";
import { openExternalPage } from "../shell/external-links.js";
import { errorText } from "../shell/error-text.js";
import { copyText } from "../shell/clipboard.js";
import { revealWorkspaceFeature, revealWorkspacePanel } from "../shell/navigation.js";
import { readStorage, readStoredText, writeStorage } from "../shell/page-storage.js";
import { pageVars } from "../shell/page-vars.js";
import { setStatus } from "../shell/status.js";
import { actionPlan, buildDecisionPack, decisionPackMarkdown, shoppingListMarkdown } from "./action-plan.js";
import { catalogReportMarkdown, catalogSnapshot } from "./catalog.js";
import { machineContext } from "./context.js";
import { runtimeDriverIntelligence } from "./doctor.js";
import { fill, h, options, setDisabled, setEmpty, setText } from "../shell/dom.js";
import {
  SELECTABLE_PROFILES,
  FIELD_TEST_PROFILES,
  effectiveFieldTestProfile,
  fieldTestEntryPayload,
  fieldTestFileName,
  fieldTestMachineEntry,
  fieldTestMarkdown,
  fieldTestProfile,
  fieldTestProofStatus,
  fieldTestRuntimeLine,
  selectedProfileKey,
} from "./field-test.js";
import { primaryActionState } from "./primary-action.js";
import { machineReplaySnapshot } from "./replay.js";
import {
  modelOfMomentCard,
  renderActionList,
  renderBuyingGuides,
  renderCatalog,
  renderDecisionBox,
  renderHardwareDoctorBox,
  renderJourney,
  renderMachineCard,
  renderMomentCell,
  renderModelLists,
  renderPrimaryActionView,
  renderUpgrades,
  renderVerdictBlock,
} from "./render.js";
import { readableAnalysisError } from "./scan-facts.js";
import {
  CHECK_STATUS_LABELS,
  CONFIDENCE_LABELS,
  DEFAULT_TWIN_SETTINGS,
  DIGITAL_TWIN_GPU_TARGETS,
  UPGRADE_DIGITAL_TWIN_STORE_KEY,
  UPGRADE_SIM_TARGETS,
  UPGRADE_SIM_TARGET_KEY,
  activeScenario,
  activeShortcut,
  buildUpgradeDigitalTwin,
  machineScenarios,
  normalizeTwinSettings,
  parseTwinStore,
  previousScenario,
  safeFileKey,
  shortcutSettings,
  storeWithScenario,
  twinCopySummary,
  twinExportDocument,
  twinMarkdown,
} from "./twin.js";
import { effectiveUpgrades, topRecommendedModel, usableRef, verdictOf } from "./verdict.js";

// The benchmark history belongs to the model views; without them there is none.
function readHistory() {
  const history = callFeature("readBenchmarkHistory");
  return Array.isArray(history) ? history : [];
}

// Neighbouring views answer through their registered functions when they
// exist; otherwise the context's own defaults stand in.
function neighbours() {
  const found = {};
  const bind = (key, name, wrap = (fn) => fn) => {
    const fn = featureFunction(name);
    if (fn) found[key] = wrap(fn);
  };
  bind("isInstalled", "isOllamaModelInstalled");
  bind("isInstalledInScan", "isOllamaModelInstalledInScan");
  bind("isInstalling", "isOllamaModelInstalling");
  bind("hasSuccessfulBenchmark", "hasSuccessfulBenchmarkFor");
  bind("runtimeReadiness", "runtimeReadinessState");
  bind("benchmarkTimeLimitSeconds", "benchmarkTimeoutSeconds");
  bind("arenaInstalledCandidates", "arenaInstalledCandidates", (fn) => () => fn() || []);
  bind("flowSource", "prepareFlowState", (fn) => () => {
    const flow = fn();
    if (!flow || typeof flow !== "object") return null;
    const flags = flow.flags && typeof flow.flags === "object" ? flow.flags : flow;
    return {
      scanned: Boolean(flags.scanned),
      ollamaReady: Boolean(flags.ollamaReady),
      testModel: typeof flow.testModel === "string" && flow.testModel ? flow.testModel : "qwen3:0.6b",
      testModelInstalled: Boolean(flags.modelReady),
      testBenchmarked: Boolean(flags.benchmarkReady),
      arenaDone: Boolean(flags.arenaReady),
      reportGenerated: Boolean(flags.reportReady),
    };
  });
  bind("proofCardFor", "proofCardForBenchmark");
  return found;
}

export function currentMachineContext() {
  const profileFn = featureFunction("currentUsageProfile");
  const lastArena = featureFunction("readLastArenaRun");
  const nivalune = featureFunction("currentNivaluneResult");
  const chatOutput = featureFunction("localChatOutput");
  const report = featureFunction("readinessReport");
  return machineContext({
    scan: state.scan,
    compatibility: state.compatibility,
    analysisError: state.analysisError,
    benchmark: state.benchmark,
    history: readHistory(),
    optimisticInstalled: state.optimisticInstalledModels,
    installing: state.installingModels,
    twinRun: state.upgradeDigitalTwinRun,
    profile: profileFn ? profileFn() : undefined,
    contentSignals: state.contentSignals,
    manifest: state.desktopManifest,
    release: state.release,
    syncedMachineId: pageVars.lastSyncedMachineId,
    matrix: RUNTIME_DRIVER_MATRIX,
    neighbours: {
      ...neighbours(),
      keptProof: pageVars.readinessProof
        ? { fingerprint: pageVars.readinessProof.benchmarkFingerprint, copied: pageVars.readinessProof.copied, shared: pageVars.readinessProof.shared }
        : null,
      readinessReport: report ? report() : null,
      lastArenaRun: lastArena ? lastArena() : null,
      nivaluneResult: nivalune ? nivalune() : null,
      chatResult: state.chatResult,
      localChatOutput: chatOutput && state.chatResult ? chatOutput(state.chatResult) : "",
      lastShareReportUrl: pageVars.lastShareReportUrl,
      recommendationRun: state.recommendationRun,
    },
  });
}

// ---- Scan and verdict actions -------------------------------------------

export async function scanMachine() {
  state.analysisError = "";
  setStatus("Scan local en cours...");
  setDisabled(els.scanBtn, true);
  try {
    const scan = await backend.call("scan_machine");
    const stamped = { ...scan, observed_at_ms: Date.now() };
    if (!backend.isDemo) {
      state.optimisticInstalledModels = [];
      pageVars.lastSyncedMachineId = null;
      pageVars.lastSyncedBenchmarkFingerprint = "";
      pageVars.lastShareReportUrl = "";
    }
    renderScan(stamped);
    Promise.resolve(callFeature("assessImageReadiness", true)).catch(() => {});
    callFeature("recordActivationMilestone", "scan_success");
    renderFieldTestPanel();
    Promise.resolve(callFeature("refreshAuthState")).catch(() => {});
    setStatus("Scan termine", "ok");
    renderPrimaryAction();
    return true;
  } catch (error) {
    state.analysisError = readableAnalysisError(errorText(error));
    setStatus(`Analyse interrompue : ${state.analysisError}`, "bad");
    renderMachineCard(els, currentMachineContext());
    renderPrimaryAction();
    return false;
  } finally {
    setDisabled(els.scanBtn, false);
  }
}

export async function checkCompatibility() {
  if (!state.scan) return false;
  setStatus("Vérification Kelvanor...");
  setDisabled(els.checkBtn, true);
  try {
    const reply = await backend.call("check_compatibility", { scan: state.scan });
    renderCompatibility(reply);
    setStatus("Diagnostic Kelvanor chargé", "ok");
    renderPrimaryAction();
    return true;
  } catch (error) {
    renderCompatibility({ compatibility: {} });
    setStatus(errorText(error), "bad");
    return false;
  } finally {
    setDisabled(els.checkBtn, false);
  }
}

export async function ensureCompatibilityLoaded() {
  if (state.scan && !state.compatibility) await checkCompatibility();
}

export async function refreshCatalogFromServer() {
  if (!state.scan) {
    setStatus("Scan requis avant actualisation catalogue", "warn");
    return;
  }
  setDisabled(els.refreshCatalogBtn, true);
  setStatus("Actualisation catalogue Kelvanor...");
  try {
    await callFeature("loadContentSignals");
    await checkCompatibility();
    setStatus("Catalogue relu depuis Kelvanor", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  } finally {
    setDisabled(els.refreshCatalogBtn, !state.scan);
  }
}

// ---- Renderers ----------------------------------------------------------

export function renderScan(scan) {
  state.reportGeneratedAt = 0;
  state.modelAutopilotRun = null;
  state.upgradeDigitalTwinRun = null;
  state.imageReadiness = null;
  state.imageReadinessError = "";
  state.imageInstallHandoff = null;
  state.imageInstallHandoffError = "";
  state.imageInstallHandoffReceipt = null;
  state.imageRuntimeProbe = null;
  state.imageRuntimeProbeError = "";
  state.capabilityPassport = null;
  state.capabilityRouter = null;
  state.scan = scan;
  const store = readTwinStore();
  const active = activeScenario(store, String(scan?.machine_key ?? ""));
  writeTwinControls(active ? active.result?.draft : DEFAULT_TWIN_SETTINGS);
  renderMachineCard(els, currentMachineContext());
  for (const id of ["checkBtn", "memoryBtn", "saveBtn", "refreshCatalogBtn"]) setDisabled(els[id], false);
  renderMachineDependents();
}

export function renderCompatibility(payload) {
  state.compatibility = payload;
  state.upgradeDigitalTwinRun = null;
  const ctx = currentMachineContext();
  const top = topRecommendedModel(verdictOf(payload), ctx);
  const ref = top ? usableRef(top, ctx) : "";
  if (ref && ctx.isInstalled(ref)) callFeature("recordActivationMilestone", "recommended_model_ready");
  renderUpgradeImpact();
  renderVerdictViews();
}

function renderVerdictViews() {
  const ctx = currentMachineContext();
  const upgrades = effectiveUpgrades(ctx);
  renderVerdictBlock(els, ctx, primaryActionState(ctx));
  renderModelLists(els, ctx, featureFunction("renderModelActions") || ((entry, ref) => defaultModelActions(ctx, ref)));
  renderUpgrades(els, ctx, upgrades);
  renderBuyingGuides(els, ctx, upgrades);
  callFeature("renderCommands");
  const actions = renderActionPlan();
  renderDecisionPack(actions);
  renderCatalog(els, ctx);
  renderMomentCell(els, ctx);
}

// Until the model views draw their own card buttons: install, prepare the
// benchmark, or talk, through the page's delegated model actions.
function defaultModelActions(ctx, ref) {
  const installed = ctx.isInstalled(ref);
  const buttons = installed
    ? [h("button", { type: "button", "data-benchmark-model": ref }, "Préparer le test"), h("button", { type: "button", "data-chat-model": ref }, "Dialoguer")]
    : [h("button", { type: "button", "data-install-model": ref, disabled: ctx.isInstalling(ref) }, ctx.isInstalling(ref) ? "Téléchargement..." : "Installer")];
  return h("div", { class: "row-actions model-actions" }, buttons);
}

// Everything that depends on the machine, drawn again after a scan.
function renderMachineDependents() {
  renderHardwareDoctor();
  renderUpgradeImpact();
  renderVerdictViews();
  renderFieldTestPanel();
  for (const name of ["renderReadinessPanel", "renderPreparePanel", "renderImageReadinessPanel", "renderBenchmarkModelOptions"]) callFeature(name);
  renderPrimaryAction();
}

export function renderActionPlan() {
  const ctx = currentMachineContext();
  const actions = ctx.compatibility ? actionPlan(ctx) : [];
  renderActionList(els, actions);
  return actions;
}

export function renderDecisionPack(actions = renderActionPlan()) {
  const ctx = currentMachineContext();
  if (!ctx.compatibility) return null;
  const pack = buildDecisionPack(ctx, actions);
  renderDecisionBox(els, ctx, pack);
  return pack;
}

export function renderHardwareDoctor() {
  return renderHardwareDoctorBox(els, currentMachineContext());
}

export function renderModelOfMomentCard() {
  return modelOfMomentCard(currentMachineContext());
}

export function primaryAction() {
  return primaryActionState(currentMachineContext());
}

// The journey as last drawn: its test button runs the journey's own step.
let lastJourney = null;

export function renderPrimaryAction() {
  const ctx = currentMachineContext();
  const action = primaryActionState(ctx);
  const busy = pageVars.primaryAnalysisBusy;
  renderPrimaryActionView(els, action, busy);
  lastJourney = renderJourney(els, ctx, action, busy);
  if (ctx.scan) renderVerdictBlock(els, ctx, action);
  return action;
}

async function runAnalysis() {
  pageVars.primaryAnalysisBusy = true;
  renderPrimaryAction();
  try {
    const scanned = await scanMachine();
    if (scanned && !state.compatibility) await checkCompatibility();
    if (scanned && state.compatibility) setStatus("Analyse prête : matériel et modèles recommandés chargés", "ok");
  } finally {
    pageVars.primaryAnalysisBusy = false;
    renderPrimaryAction();
  }
}

// The main button and its copies: the analysis itself belongs here, every
// later step is handed to the view that owns it.
export async function handlePrimaryAction(event) {
  if (pageVars.primaryAnalysisBusy) return;
  const element = event?.currentTarget;
  const action = primaryAction();
  const journeyTest = element?.id === "essentialTestBtn" && lastJourney ? lastJourney.test : null;
  const command = journeyTest?.command || element?.getAttribute?.("data-primary-command") || action.command;
  const model = journeyTest?.model || action.model;
  switch (command) {
    case "analyze":
    case "scan":
    case "scan-retry":
      return runAnalysis();
    case "install-ollama":
      return callFeature("installOllamaRuntime");
    case "install-test-model":
    case "install-recommended":
      return callFeature("installRecommendedModel", model);
    case "benchmark-test":
    case "benchmark-test-cpu":
    case "benchmark-recommended":
      return callFeature("prepareBenchmarkForConsent", model);
    case "open-gpu-driver": {
      const intelligence = runtimeDriverIntelligence(currentMachineContext());
      if (intelligence.remediation.official_url) await openGpuDriverPage(intelligence.remediation.official_url);
      return undefined;
    }
    case "arena":
      return revealWorkspaceFeature("arena");
    case "report":
      return revealWorkspaceFeature("readiness");
    default:
      return callFeature("saveLocalSnapshot");
  }
}

export async function openGpuDriverPage(url) {
  try {
    await openExternalPage(url);
    setStatus("Page Kelvanor ouverte", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

// ---- Copy and download --------------------------------------------------

export function downloadTextFile(name, content, type) {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = h("a", { href: url, download: name });
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function copyCatalogReport() {
  return copyText(catalogReportMarkdown(catalogSnapshot(currentMachineContext())), "État catalogues copié");
}

export function copyDecisionPack() {
  const ctx = currentMachineContext();
  if (!ctx.compatibility) {
    setStatus("Diagnostic requis avant copie du pack", "bad");
    return false;
  }
  return copyText(decisionPackMarkdown(buildDecisionPack(ctx), ctx), "Pack décision copié");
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
  const note = decisionPackMarkdown(buildDecisionPack(ctx), ctx);
  state.markdown = note;
  if (els.memoryText) els.memoryText.value = note;
  for (const id of ["copyBtn", "downloadBtn", "vaultBtn"]) setDisabled(els[id], false);
  Promise.resolve(callFeature("saveLocalSnapshot")).catch(() => {});
  setStatus("Pack décision sauvegardé localement", "ok");
  return true;
}

// ---- Upgrade digital twin -------------------------------------------------

function readTwinStore() {
  return parseTwinStore(readStoredText(UPGRADE_DIGITAL_TWIN_STORE_KEY));
}

function writeTwinControls(settings) {
  const values = normalizeTwinSettings(settings);
  options(
    els.digitalTwinGpuSelect,
    Object.values(DIGITAL_TWIN_GPU_TARGETS).map((target) => [target.key, target.label]),
    values.gpu_target,
  );
  options(els.digitalTwinRamSelect, [[0, "Conserver"], [32, "32 Go"], [64, "64 Go"], [128, "128 Go"]], values.ram_target_gb);
  options(els.digitalTwinStorageSelect, [[0, "Aucun ajout"], [1000, "+1 To"], [2000, "+2 To"]], values.storage_add_gb);
  options(els.digitalTwinAirflowSelect, [["unknown", "Inconnu"], ["standard", "Standard"], ["high", "Bon flux d'air"]], values.airflow);
  if (els.digitalTwinScenarioName) els.digitalTwinScenarioName.value = values.name;
  const numeric = (element, value) => element && (element.value = value ? String(value) : "");
  numeric(els.digitalTwinPsuInput, values.planned_psu_w);
  numeric(els.digitalTwinCaseClearanceInput, values.case_clearance_mm);
  numeric(els.digitalTwinGpuLengthInput, values.candidate_gpu_length_mm);
  if (els.digitalTwinPsuPurchaseInput) els.digitalTwinPsuPurchaseInput.checked = values.psu_purchase_required;
  if (els.digitalTwinCoolingPurchaseInput) els.digitalTwinCoolingPurchaseInput.checked = values.cooling_purchase_required;
}

function readTwinControls() {
  return normalizeTwinSettings({
    name: els.digitalTwinScenarioName?.value,
    gpu_target: els.digitalTwinGpuSelect?.value,
    ram_target_gb: els.digitalTwinRamSelect?.value,
    storage_add_gb: els.digitalTwinStorageSelect?.value,
    planned_psu_w: els.digitalTwinPsuInput?.value,
    psu_purchase_required: els.digitalTwinPsuPurchaseInput?.checked === true,
    case_clearance_mm: els.digitalTwinCaseClearanceInput?.value,
    candidate_gpu_length_mm: els.digitalTwinGpuLengthInput?.value,
    airflow: els.digitalTwinAirflowSelect?.value,
    cooling_purchase_required: els.digitalTwinCoolingPurchaseInput?.checked === true,
  });
}

function refreshTwinDependents() {
  const ctx = currentMachineContext();
  const upgrades = effectiveUpgrades(ctx);
  renderUpgrades(els, ctx, upgrades);
  renderBuyingGuides(els, ctx, upgrades);
  renderDecisionPack(renderActionPlan());
  for (const name of ["renderCapabilityPassport", "renderReadinessPanel"]) callFeature(name);
  renderFieldTestPanel();
}

function computeTwinRun() {
  state.upgradeDigitalTwinRun = buildUpgradeDigitalTwin(currentMachineContext(), readTwinControls());
  return state.upgradeDigitalTwinRun;
}

export function simulateUpgradeDigitalTwin() {
  if (!state.scan) {
    setStatus("Scan requis avant simulation Digital Twin", "warn");
    return null;
  }
  const run = computeTwinRun();
  renderUpgradeImpact();
  refreshTwinDependents();
  const status = run.compatibility.status;
  const kind = run.decision.key === "blocked" ? "bad" : status === "unknown" || status === "probable" ? "warn" : "ok";
  setStatus(`${run.decision.label} · compatibilité ${status}`, kind);
  return run;
}

export function saveUpgradeDigitalTwinScenario() {
  const run = simulateUpgradeDigitalTwin();
  if (!run) return false;
  const store = storeWithScenario(readTwinStore(), run, Date.now());
  if (!writeStorage(UPGRADE_DIGITAL_TWIN_STORE_KEY, JSON.stringify(store))) {
    setStatus("Impossible d'enregistrer le scénario Digital Twin", "bad");
    return false;
  }
  renderUpgradeImpact();
  setStatus("Scénario Digital Twin enregistré localement", "ok");
  return true;
}

export function activateUpgradeDigitalTwinScenario(id) {
  const store = readTwinStore();
  const key = String(state.scan?.machine_key ?? "");
  const scenario = machineScenarios(store, key).find((item) => item.id === id);
  if (!state.scan || !scenario) {
    setStatus("Ce scénario ne correspond pas à la machine active", "warn");
    return false;
  }
  writeTwinControls(scenario.result?.draft);
  const next = { ...store, active_by_machine: { ...store.active_by_machine, [key]: scenario.id } };
  writeStorage(UPGRADE_DIGITAL_TWIN_STORE_KEY, JSON.stringify(next));
  computeTwinRun();
  renderUpgradeImpact();
  refreshTwinDependents();
  setStatus("Scénario Digital Twin réactivé et recalculé sur le scan actuel", "ok");
  return true;
}

export function restorePreviousUpgradeDigitalTwinScenario() {
  const previous = previousScenario(readTwinStore(), String(state.scan?.machine_key ?? ""));
  if (!previous) {
    setStatus("Aucun scénario Digital Twin précédent", "warn");
    return false;
  }
  return activateUpgradeDigitalTwinScenario(previous.id);
}

export function setUpgradeSimTarget(key) {
  if (!Object.hasOwn(UPGRADE_SIM_TARGETS, key)) return;
  writeStorage(UPGRADE_SIM_TARGET_KEY, key);
  writeTwinControls(shortcutSettings(key, readTwinControls()));
  if (state.scan) computeTwinRun();
  renderUpgradeImpact();
  refreshTwinDependents();
  setStatus(`Digital Twin : ${UPGRADE_SIM_TARGETS[key].label}`, "ok");
}

function currentTwinRun() {
  return state.upgradeDigitalTwinRun || computeTwinRun();
}

export function currentTwinExportDocument() {
  if (!state.scan) return null;
  return twinExportDocument(currentTwinRun(), readTwinStore(), String(state.scan.machine_key ?? ""), Date.now());
}

function twinExportText() {
  return JSON.stringify(currentTwinExportDocument(), null, 2);
}

function needScanForTwin() {
  if (state.scan) return true;
  setStatus("Scan requis avant simulation Digital Twin", "warn");
  return false;
}

export function copyUpgradeDigitalTwinJson() {
  return needScanForTwin() && copyText(twinExportText(), "Digital Twin JSON copié");
}

export function copyUpgradeDigitalTwinMarkdown() {
  return needScanForTwin() && copyText(twinMarkdown(currentTwinRun()), "Digital Twin Markdown copié");
}

export function downloadUpgradeDigitalTwinJson() {
  if (!needScanForTwin()) return false;
  downloadTextFile(`kelvanor-upgrade-digital-twin-${safeFileKey(state.scan.machine_key)}.json`, twinExportText(), "application/json;charset=utf-8");
  setStatus("Digital Twin JSON téléchargé", "ok");
  return true;
}

export function downloadUpgradeDigitalTwinMarkdown() {
  if (!needScanForTwin()) return false;
  downloadTextFile(`kelvanor-upgrade-digital-twin-${safeFileKey(state.scan.machine_key)}.md`, twinMarkdown(currentTwinRun()), "text/markdown;charset=utf-8");
  setStatus("Digital Twin Markdown téléchargé", "ok");
  return true;
}

export function copyUpgradeImpact() {
  if (!state.compatibility) {
    setStatus("Diagnostic requis avant copie de l'impact upgrade", "warn");
    return false;
  }
  const run = currentTwinRun();
  return run ? copyText(twinCopySummary(run), "Impact upgrade copié") : false;
}

const TWIN_BUTTONS = [
  "simulateDigitalTwinBtn",
  "saveDigitalTwinBtn",
  "copyDigitalTwinJsonBtn",
  "copyDigitalTwinMarkdownBtn",
  "downloadDigitalTwinJsonBtn",
  "downloadDigitalTwinMarkdownBtn",
  "copyUpgradeImpactBtn",
  "pdfDigitalTwinBtn",
];

export function renderUpgradeImpact() {
  const box = els.upgradeImpactBox;
  if (!box) return;
  if (!state.scan) {
    setText(els.upgradeImpactState, "scan requis");
    setEmpty(box, true);
    fill(box, "Le scan construira un jumeau matériel sans modifier la machine. Les inconnues physiques resteront à confirmer avant achat.");
    for (const id of [...TWIN_BUTTONS, "restoreDigitalTwinBtn"]) setDisabled(els[id], true);
    return;
  }
  const run = state.upgradeDigitalTwinRun || computeTwinRun();
  const key = String(state.scan.machine_key ?? "");
  const store = readTwinStore();
  const stored = machineScenarios(store, key);
  const shortcut = activeShortcut(readTwinControls());
  const gb = (value) => (value === null || value === undefined ? "?" : `${value} Go`);
  setText(els.upgradeImpactState, `${run.decision.label} · confiance ${CONFIDENCE_LABELS[run.compatibility.confidence]}`);
  setEmpty(box, false);
  const cost = run.impact.cost_eur;
  const delta = run.impact.estimated_power_delta_w;
  fill(
    box,
    h(
      "div",
      { class: "twin-shortcuts" },
      h("strong", {}, "Raccourcis"),
      h("p", {}, "Ils préremplissent le scénario ; le scan réel reste inchangé."),
      Object.entries(UPGRADE_SIM_TARGETS).map(([name, target]) =>
        h("button", { type: "button", "data-upgrade-sim-target": name, class: name === shortcut ? "active" : null, title: target.text }, target.label),
      ),
    ),
    h("div", { class: `twin-decision ${run.decision.key}` }, h("strong", {}, run.decision.label), h("p", {}, run.decision.rationale), h("p", {}, run.compatibility.statement)),
    h(
      "dl",
      { class: "twin-before-after" },
      h("dt", {}, "Avant / après"),
      h("dd", {}, ""),
      h("dt", {}, "GPU / VRAM"),
      h("dd", {}, `${run.current.gpu.name} ${gb(run.current.gpu.vram_gb)} → ${run.target.gpu} ${gb(run.target.vram_gb)}`),
      h("dt", {}, "RAM"),
      h("dd", {}, `${gb(run.current.ram.total_gb)} → ${gb(run.target.ram_gb)}`),
      h("dt", {}, "Stockage"),
      h("dd", {}, `${gb(run.current.storage_free_gb)} → ${gb(run.target.storage_free_gb)}`),
      h("dt", {}, "Budget"),
      h("dd", {}, `${cost.max > 0 ? `${cost.min}-${cost.max} EUR indicatifs` : "aucun coût ajouté"} · prix non temps réel`),
      h("dt", {}, "Puissance GPU"),
      h("dd", {}, `${run.impact.estimated_gpu_power_w || "?"} W estimés${delta === null ? " · delta inconnu" : ` · delta ${delta > 0 ? "+" : ""}${delta} W`}`),
      h("dt", {}, "Carte mère"),
      h("dd", {}, run.current.motherboard.label),
    ),
    h(
      "div",
      { class: "twin-checks" },
      h("strong", {}, "Contrôles de compatibilité"),
      run.compatibility.checks.map((item) =>
        h(
          "div",
          { class: `twin-check ${item.status}` },
          h("b", {}, `${item.label} · ${CHECK_STATUS_LABELS[item.status]}`),
          h("p", {}, item.detail),
          h("small", {}, `Source : ${item.source || "non exposée"}`),
        ),
      ),
    ),
    h(
      "div",
      { class: "twin-capabilities" },
      h("strong", {}, "Capacités potentielles"),
      run.impact.newly_reachable_models.length
        ? run.impact.newly_reachable_models.map((model) => h("p", {}, model.title))
        : h("p", {}, "Aucun nouveau modèle proche prouvé dans le catalogue courant."),
      run.impact.unlocked_uses.map((use) => h("p", {}, use)),
    ),
    h(
      "div",
      { class: "twin-scenarios" },
      h("strong", {}, "Scénarios locaux"),
      stored.length
        ? stored.slice(0, 6).map((scenario) =>
            h(
              "div",
              { class: "twin-scenario" },
              h("span", {}, `${scenario.result?.draft?.name ?? "Scénario"} · ${scenario.result?.decision?.label ?? ""}`),
              h("button", { type: "button", "data-digital-twin-scenario": scenario.id }, "Activer"),
            ),
          )
        : h("p", {}, "Aucun scénario enregistré"),
    ),
    h("p", { class: "twin-note" }, "Simulation locale uniquement. Alimentation, connecteurs, dimensions exactes, slots libres et QVL nécessitent une vérification physique ou constructeur."),
  );
  for (const id of TWIN_BUTTONS) setDisabled(els[id], false);
  setDisabled(els.copyUpgradeImpactBtn, !state.compatibility);
  setDisabled(els.restoreDigitalTwinBtn, stored.length < 2);
}

// ---- Field test ---------------------------------------------------------

export function selectedFieldTestProfile() {
  return selectedProfileKey(readStorage(FIELD_TEST_PROFILE_KEY));
}

export function setFieldTestProfile(key) {
  const chosen = selectedProfileKey(key);
  writeStorage(FIELD_TEST_PROFILE_KEY, chosen);
  renderFieldTestPanel();
}

function fieldTestState() {
  const ctx = currentMachineContext();
  const entry = fieldTestMachineEntry(ctx, selectedFieldTestProfile());
  return { ctx, entry, proof: fieldTestProofStatus(entry) };
}

export function renderFieldTestPanel() {
  const select = els.fieldTestProfileSelect;
  options(select, SELECTABLE_PROFILES.map((key) => [key, FIELD_TEST_PROFILES[key]]), selectedFieldTestProfile());
  const box = els.fieldTestBox;
  if (!state.scan) {
    setText(els.fieldTestState, "scan requis");
    setEmpty(box, true);
    fill(box, "Scanne un portable, un vieux Core i7, une GTX 1080 Ti ou une RTX récente : Kelvanor dira quoi tenter, quoi éviter et quelle preuve locale obtenir.");
    setText(els.continueFieldTestBtn, "Analyser ce PC");
    setDisabled(els.continueFieldTestBtn, false);
    for (const id of ["copyFieldTestBtn", "copyFieldTestJsonBtn", "downloadFieldTestJsonBtn"]) setDisabled(els[id], true);
    return;
  }
  const { ctx, entry, proof } = fieldTestState();
  const summary = fieldTestProfile(ctx);
  const eff = effectiveFieldTestProfile(ctx.scan, selectedFieldTestProfile());
  const doctor = entry.hardware_doctor;
  const funnel = entry.activation_funnel || {};
  const reached = (key) => funnel[key]?.reached === true;
  setText(els.fieldTestState, proof.complete ? "fiche prête" : `${proof.missing.length} preuve(s) manquante(s)`);
  setEmpty(box, false);
  fill(
    box,
    h("strong", {}, summary.machineClass),
    h("p", {}, summary.verdict),
    h("p", {}, `Profil exporté : ${eff.label} · source : ${eff.source}${eff.source === "manual" ? ` · auto aurait choisi ${FIELD_TEST_PROFILES[eff.inferred]}` : ""}`),
    h("p", {}, fieldTestRuntimeLine(ctx)),
    h(
      "p",
      {},
      doctor ? `Doctor : ${doctor.score}/100 · ${doctor.ram_modules || "?"} module(s) RAM · ${doctor.ram_channel} · ${doctor.ram_clock}` : "Doctor : signaux à confirmer",
    ),
    h(
      "p",
      {},
      `Activation locale : analyse ${reached("scan_success") ? "faite" : "à faire"} · modèle conseillé ${reached("recommended_model_ready") ? "prêt" : "à préparer"} · premier benchmark ${reached("first_benchmark_success") ? "fait" : "à lancer"}. Aucune télémétrie.`,
    ),
    h("ol", { class: "field-steps" }, summary.nextActions.map((line, index) => h("li", {}, `Étape ${index + 1} : ${line}`))),
    h(
      "ul",
      { class: "field-checks" },
      proof.checks.map((item) => h("li", { class: item.ok ? "ok" : "warn", "data-field-check": item.key }, `${item.label} · ${item.ok ? "fait" : "à faire"}`)),
    ),
    h(
      "p",
      { class: "field-gate" },
      proof.complete
        ? "Les sept contrôles sont validés. La fiche JSON peut être exportée puis vérifiée."
        : `Export bloqué : prochaine étape, ${proof.next ? proof.next.label : "compléter la recette"}.`,
    ),
  );
  setText(els.continueFieldTestBtn, proof.complete ? "Toutes les preuves sont prêtes" : proof.next?.action || "Continuer la recette");
  setDisabled(els.continueFieldTestBtn, proof.complete);
  setDisabled(els.copyFieldTestBtn, false);
  setDisabled(els.copyFieldTestJsonBtn, !proof.complete);
  setDisabled(els.downloadFieldTestJsonBtn, !proof.complete);
}

const CONTINUE_TARGETS = { benchmark: "benchmark", nivalune: "nivalune", arena: "arena", report: "readiness" };

export function continueFieldTest() {
  if (!state.scan) return handlePrimaryAction();
  const { proof } = fieldTestState();
  if (proof.complete) {
    setStatus("La fiche terrain est prête à télécharger", "ok");
    return undefined;
  }
  const next = proof.next;
  if (next.key === "scan") return handlePrimaryAction();
  if (next.key === "profile") {
    revealWorkspacePanel("machine", els.fieldTestBox);
    els.fieldTestProfileSelect?.focus();
  } else if (next.key === "dialogue") revealWorkspacePanel("assistant", els.chatPanel);
  else revealWorkspaceFeature(CONTINUE_TARGETS[next.key]);
  setStatus(`${next.label} : ouvre l'étape indiquée pour compléter la fiche terrain`, "warn");
  return undefined;
}

export function copyFieldTestMarkdown() {
  if (!state.scan) {
    setStatus("Scan requis avant copie de la checklist terrain", "warn");
    return false;
  }
  const { ctx, entry } = fieldTestState();
  return copyText(fieldTestMarkdown(ctx, entry), "Checklist terrain copiée");
}

function completeFieldTestJson(scanWarning) {
  if (!state.scan) {
    setStatus(scanWarning, "warn");
    return null;
  }
  const { ctx, entry, proof } = fieldTestState();
  if (!proof.complete) {
    setStatus(`Fiche terrain incomplète : ${proof.next ? proof.next.label : "preuve manquante"}`, "warn");
    return null;
  }
  return { entry, text: JSON.stringify(fieldTestEntryPayload(ctx, entry), null, 2) };
}

export function copyFieldTestJson() {
  const ready = completeFieldTestJson("Scan requis avant copie de la fiche terrain");
  return ready ? copyText(ready.text, "Fiche terrain JSON copiée") : false;
}

export function downloadFieldTestJson() {
  const ready = completeFieldTestJson("Scan requis avant téléchargement de la fiche terrain");
  if (!ready) return false;
  downloadTextFile(fieldTestFileName(ready.entry.profile), ready.text, "application/json;charset=utf-8");
  setStatus("Fiche terrain téléchargée", "ok");
  return true;
}

// The replay document of the current machine, with the texts on screen.
export function currentMachineReplaySnapshot(scenarioKey) {
  const candidates = featureFunction("recommendationEngineCandidates");
  const resources = featureFunction("recommendationCandidateResources");
  const listed = candidates ? candidates("polyvalent", 4) || [] : [];
  return machineReplaySnapshot(currentMachineContext(), scenarioKey, {
    selectedProfile: selectedFieldTestProfile(),
    candidates: listed.map((candidate) => ({ ...candidate, resources: resources ? resources(candidate) : null })),
    ui: {
      gpu: els.topGpuText?.textContent,
      vram: els.topVramText?.textContent,
      ram: els.topRamText?.textContent,
      runtime: els.topOllamaText?.textContent,
      field_test: els.fieldTestBox?.textContent,
    },
  });
}
