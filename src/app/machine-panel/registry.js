// @ts-check
// The machine views' entries in the page's feature registry.
import { primaryAction, renderPrimaryAction } from "./render-pass.js";
import {
  currentTwinExportDocument,
  restorePreviousUpgradeDigitalTwinScenario,
  saveUpgradeDigitalTwinScenario,
  simulateUpgradeDigitalTwin,
} from "../twin/twin-actions.js";
import { currentMachineContext } from "../machine/current-context.js";
import {
  benchmarkMatchesCurrentMachine,
  digitalTwinMarkdown,
  digitalTwinSummary,
  doctorRuntimeEvidence,
  hardwareDoctorSnapshot,
  journeyProofBenchmark,
  proofBenchmarkFingerprint,
  runtimeDriverAccelerationExpected,
} from "./machine-now.js";
import { wslRuntimeInfo } from "../machine/scan-facts.js";
import { hardwareDoctorAnalysis } from "../doctor/doctor.js";
import { memoryChannelLabel } from "../doctor/doctor-labels.js";
import { runtimeDriverIntelligence } from "../doctor/doctor-runtime.js";
import { buildUpgradeDigitalTwin } from "../twin/twin.js";
import { effectiveUpgrades } from "../verdict/verdict.js";
import { essentialJourneyState } from "../verdict/moment.js";
import { gpuDisplayLabel, gpuUnproven } from "../machine/scan-facts.js";
import { applyScanFailureState, clearScanFailureState } from "./scan-failure-state.js";
import { readScan } from "../machine/machine-slices.js";

const scanNow = () => readScan();

const withContext = (fn) => (...args) => fn(currentMachineContext(), ...args);

export const MACHINE_FUNCTIONS = {
  applyScanFailureState,
  clearScanFailureState,
  wslRuntimeInfo,
  primaryActionState: primaryAction,
  hardwareDoctorSnapshot,
  runtimeDriverIntelligence: withContext(runtimeDriverIntelligence),
  simulateUpgradeDigitalTwin,
  saveUpgradeDigitalTwinScenario,
  restorePreviousUpgradeDigitalTwinScenario,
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
