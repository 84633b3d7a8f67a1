// The machine views' entries in the page's feature registry.
import { state } from "../bootstrap.js";
import {
  checkCompatibility,
  copyCatalogReport,
  copyDecisionPack,
  copyShoppingList,
  ensureCompatibilityLoaded,
  refreshCatalogFromServer,
  saveDecisionPackLocal,
  scanMachine,
} from "./scan-actions.js";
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
import {
  continueFieldTest,
  copyFieldTestJson,
  copyFieldTestMarkdown,
  downloadFieldTestJson,
  setFieldTestProfile,
} from "../field-test/field-test-actions.js";
import { currentMachineReplaySnapshot, selectedFieldTestProfile } from "../field-test/field-test-view.js";
import { currentMachineContext } from "./current-context.js";
import { renderCatalog } from "./render.js";
import { topSignalLabels } from "./catalog.js";
import { els } from "../shell/elements.js";
import { downloadTextFile } from "../shell/download.js";
import { fallbackVerdict, machineEncouragement, readableAnalysisError, scoreLabel } from "./scan-facts.js";
import { hardwareDoctorAnalysis, hardwareDoctorSnapshot, hardwareDoctorSummaryLines } from "../doctor/doctor.js";
import { memoryChannelLabel } from "../doctor/doctor-labels.js";
import {
  assessedVendor,
  doctorRuntimeEvidence,
  gpuDriverLink,
  runtimeDriverAccelerationExpected,
  runtimeDriverFamily,
  runtimeDriverIntelligence,
} from "../doctor/doctor-runtime.js";
import { buildUpgradeDigitalTwin, currentUpgradeImpact, twinMarkdown } from "../twin/twin.js";
import { effectiveUpgrades, isAmbitious, modelRecommendationScore, modelTitle, sortRecommendedModels, topRecommendedModel, usableRef, verdictOf } from "../verdict/verdict.js";
import {
  benchmarkMatchesCurrentMachine,
  essentialJourneyState,
  journeyProofBenchmark,
  modelOfMomentState,
  preferredModelCommand,
  proofBenchmarkFingerprint,
} from "./moment.js";
import { gpuDisplayLabel, gpuUnproven, isConstrainedLegacy } from "./scan-facts.js";
import { twinDecisionKey } from "./context.js";

const withContext = (fn) => (...args) => fn(currentMachineContext(), ...args);

// The current twin run, only while it is bound to the scanned machine.
function digitalTwinSummary() {
  const ctx = currentMachineContext();
  const key = twinDecisionKey(ctx);
  if (!key) return null;
  const run = ctx.twinRun;
  return {
    ok: true,
    decision: key,
    label: run.decision.label,
    compatibility: run.compatibility.status,
    confidence: run.compatibility.confidence,
    physical_field_proof: false,
  };
}

function accelerationExpected(scan = state.scan) {
  const ctx = currentMachineContext();
  const vendor = assessedVendor(scan);
  return runtimeDriverAccelerationExpected(scan, vendor, runtimeDriverFamily(scan, ctx.matrix || {}, vendor));
}

export const MACHINE_FUNCTIONS = {
  modelTitle,
  scanMachine,
  checkCompatibility,
  ensureCompatibilityLoaded,
  refreshCatalogFromServer,
  renderScan,
  renderCompatibility,
  readableAnalysisError,
  machineEncouragement: (scan = state.scan) => machineEncouragement(scan),
  scoreLabel: (score) => scoreLabel(score, state.scan),
  fallbackVerdict: (scan = state.scan) => fallbackVerdict(scan),
  topRecommendedModel: () => withContext((ctx) => topRecommendedModel(verdictOf(ctx.compatibility), ctx))(),
  modelRecommendationScore: (entry) => modelRecommendationScore(entry, currentMachineContext()),
  isConstrainedLegacyMachine: (scan = state.scan) => isConstrainedLegacy(scan),
  isAmbitiousForLegacyModel: (entry) => {
    const ctx = currentMachineContext();
    return isAmbitious(entry, usableRef(entry, ctx));
  },
  sortRecommendedModels: (entries) => sortRecommendedModels(Array.isArray(entries) ? entries : [], currentMachineContext()),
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
  // The catalogue view for a given compatibility record (the account's
  // updates hand one in with the service's catalogue versions).
  renderCatalogStatus: (compatibility = state.compatibility) => {
    const ctx = currentMachineContext();
    ctx.compatibility = compatibility ?? null;
    return renderCatalog(els, ctx);
  },
  topSignalLabels,
  renderHardwareDoctor,
  hardwareDoctorSnapshot: withContext(hardwareDoctorSnapshot),
  hardwareDoctorSummaryLines: () => hardwareDoctorSummaryLines(hardwareDoctorSnapshot(currentMachineContext())),
  runtimeDriverIntelligence: withContext(runtimeDriverIntelligence),
  gpuDriverLink: (scan = state.scan) => {
    const ctx = currentMachineContext();
    return gpuDriverLink(assessedVendor(scan), ctx.matrix && typeof ctx.matrix === "object" ? ctx.matrix : {});
  },
  renderUpgradeImpact,
  currentUpgradeImpact: withContext(currentUpgradeImpact),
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
  continueFieldTest,
  copyFieldTestMarkdown,
  copyFieldTestJson,
  downloadFieldTestJson,
  setFieldTestProfile,
  selectedFieldTestProfile,
  downloadTextFile,
  compatibilityUpgradesForCurrentDecision: withContext(effectiveUpgrades),
  benchmarkMatchesCurrentMachine: (result) => benchmarkMatchesCurrentMachine(result, currentMachineContext()),
  proofBenchmarkFingerprint: (result) => proofBenchmarkFingerprint(result, currentMachineContext()),
  journeyProofBenchmark: withContext(journeyProofBenchmark),
  essentialJourneyState: (action = primaryAction()) => essentialJourneyState(action, currentMachineContext()),
  renderEssentialJourney: renderPrimaryAction,
  doctorRuntimeEvidence: withContext(doctorRuntimeEvidence),
  gpuProbeIsUnknown: (scan = state.scan) => gpuUnproven(scan),
  gpuDisplayLabel: (scan = state.scan) => gpuDisplayLabel(scan),
  memoryChannelLabel: (scan = state.scan) => memoryChannelLabel(scan),
  hardwareDoctorAnalysis: withContext(hardwareDoctorAnalysis),
  runtimeDriverAccelerationExpected: accelerationExpected,
  buildUpgradeDigitalTwin: withContext(buildUpgradeDigitalTwin),
  digitalTwinSummary,
  digitalTwinExportDocument: currentTwinExportDocument,
  machineReplaySnapshot: currentMachineReplaySnapshot,
  digitalTwinMarkdown: () => twinMarkdown(state.upgradeDigitalTwinRun),
};
