// @ts-check
// The machine views' entries in the page's feature registry.
import { checkCompatibility, copyCatalogReport, ensureCompatibilityLoaded, refreshCatalogFromServer, scanMachine } from "./scan-actions.js";
import { copyDecisionPack, copyShoppingList, saveDecisionPackLocal } from "../verdict/decision-pack-actions.js";
import {
  primaryAction,
  renderActionPlan,
  renderCompatibility,
  renderDecisionPack,
  renderFieldTestPanel,
  renderHardwareDoctor,
  renderModelOfMomentCard,
  renderPrimaryAction,
  renderScan,
  renderUpgradeImpact,
} from "./render-pass.js";
import {
  activateUpgradeDigitalTwinScenario,
  copyUpgradeDigitalTwinJson,
  copyUpgradeDigitalTwinMarkdown,
  copyUpgradeImpact,
  currentTwinExportDocument,
  downloadUpgradeDigitalTwinJson,
  downloadUpgradeDigitalTwinMarkdown,
  restorePreviousUpgradeDigitalTwinScenario,
  saveUpgradeDigitalTwinScenario,
  setUpgradeSimTarget,
  simulateUpgradeDigitalTwin,
} from "../twin/twin-actions.js";
import { currentMachineContext } from "../machine/current-context.js";
import {
  benchmarkMatchesCurrentMachine,
  currentUpgradeImpact,
  digitalTwinMarkdown,
  digitalTwinSummary,
  doctorRuntimeEvidence,
  gpuDriverLink,
  hardwareDoctorSnapshot,
  isAmbitiousForLegacyModel,
  isConstrainedLegacyMachine,
  journeyProofBenchmark,
  modelRecommendationScore,
  proofBenchmarkFingerprint,
  renderCatalogStatus,
  runtimeDriverAccelerationExpected,
  sortRecommendedModels,
  topRecommendedModel,
} from "./machine-now.js";
import { topSignalLabels } from "../verdict/catalog.js";
import { downloadTextFile } from "../shell/download.js";
import { fallbackVerdict, machineEncouragement, readableAnalysisError, scoreLabel, wslRuntimeInfo } from "../machine/scan-facts.js";
import { hardwareDoctorAnalysis, hardwareDoctorSummaryLines } from "../doctor/doctor.js";
import { memoryChannelLabel } from "../doctor/doctor-labels.js";
import { runtimeDriverIntelligence } from "../doctor/doctor-runtime.js";
import { buildUpgradeDigitalTwin } from "../twin/twin.js";
import { effectiveUpgrades, modelTitle } from "../verdict/verdict.js";
import { essentialJourneyState, modelOfMomentState, preferredModelCommand } from "../verdict/moment.js";
import { gpuDisplayLabel, gpuUnproven } from "../machine/scan-facts.js";
import { applyScanFailureState, clearScanFailureState } from "./scan-failure-state.js";
import { readScan } from "../machine/machine-slices.js";

const scanNow = () => readScan();

const withContext = (fn) => (...args) => fn(currentMachineContext(), ...args);

export const MACHINE_FUNCTIONS = {
  applyScanFailureState,
  clearScanFailureState,
  modelTitle,
  scanMachine,
  checkCompatibility,
  ensureCompatibilityLoaded,
  refreshCatalogFromServer,
  renderScan,
  renderCompatibility,
  readableAnalysisError,
  wslRuntimeInfo,
  machineEncouragement: (scan = scanNow()) => machineEncouragement(scan),
  scoreLabel: (score) => scoreLabel(score, scanNow()),
  fallbackVerdict: (scan = scanNow()) => fallbackVerdict(scan),
  topRecommendedModel,
  modelRecommendationScore,
  isConstrainedLegacyMachine,
  isAmbitiousForLegacyModel,
  sortRecommendedModels,
  effectiveUpgrades: withContext(effectiveUpgrades),
  primaryActionState: primaryAction,
  renderPrimaryAction,
  preferredModelCommand: withContext(preferredModelCommand),
  modelOfMomentState: withContext(modelOfMomentState),
  renderModelOfMomentCard,
  renderActionPlan,
  renderDecisionPack,
  copyDecisionPack,
  copyShoppingList,
  saveDecisionPackLocal,
  copyCatalogReport,
  renderCatalogStatus,
  topSignalLabels,
  renderHardwareDoctor,
  hardwareDoctorSnapshot,
  hardwareDoctorSummaryLines: () => hardwareDoctorSummaryLines(hardwareDoctorSnapshot()),
  runtimeDriverIntelligence: withContext(runtimeDriverIntelligence),
  gpuDriverLink,
  renderUpgradeImpact,
  currentUpgradeImpact,
  simulateUpgradeDigitalTwin,
  saveUpgradeDigitalTwinScenario,
  restorePreviousUpgradeDigitalTwinScenario,
  activateUpgradeDigitalTwinScenario,
  copyUpgradeDigitalTwinJson,
  copyUpgradeDigitalTwinMarkdown,
  downloadUpgradeDigitalTwinJson,
  downloadUpgradeDigitalTwinMarkdown,
  copyUpgradeImpact,
  setUpgradeSimTarget,
  renderFieldTestPanel,
  downloadTextFile,
  compatibilityUpgradesForCurrentDecision: withContext(effectiveUpgrades),
  benchmarkMatchesCurrentMachine,
  proofBenchmarkFingerprint,
  journeyProofBenchmark,
  essentialJourneyState: (action = primaryAction()) => essentialJourneyState(action, currentMachineContext()),
  renderEssentialJourney: renderPrimaryAction,
  doctorRuntimeEvidence,
  gpuProbeIsUnknown: (scan = scanNow()) => gpuUnproven(scan),
  gpuDisplayLabel: (scan = scanNow()) => gpuDisplayLabel(scan),
  memoryChannelLabel: (scan = scanNow()) => memoryChannelLabel(scan),
  hardwareDoctorAnalysis: withContext(hardwareDoctorAnalysis),
  runtimeDriverAccelerationExpected,
  buildUpgradeDigitalTwin: withContext(buildUpgradeDigitalTwin),
  digitalTwinSummary,
  digitalTwinExportDocument: currentTwinExportDocument,
  digitalTwinMarkdown,
};
