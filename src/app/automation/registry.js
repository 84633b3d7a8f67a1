// @ts-check
// The canned states and demo answers that the automation hook hands out,
// entered in the feature table beside the features' own functions. They
// stand above every feature and reach each through its modules.
import { readScan } from "../machine/machine-slices.js";
import { detectedGpuVendor } from "../doctor/doctor-runtime.js";
import { demoImageInstallHandoff, demoImageReadiness } from "./image-readiness-demo.js";
import { applyProofShareFlow } from "./share-canned.js";
import { applyBenchmarkCommonsState } from "./commons-canned.js";
import { applyImageReadinessState } from "./image-readiness-canned.js";
import { applyImageModelLibraryState } from "./image-library-canned.js";
import { applyImageRuntimeProbeState } from "./image-probe-canned.js";
import { applyImageBenchmarkState } from "./image-benchmark-canned.js";
import { applyLocalActionLaneState } from "./lane-canned.js";
import { applyDemoState } from "./machine-demo-state.js";
import { applyMachineReplayScenario } from "./replay-scenario-state.js";
import { applyFieldTestReadyState, applyHardwareTruthState } from "./machine-hook-states.js";
import { applyRuntimeDriverIntelligenceState } from "./runtime-driver-hook-state.js";
import { applyUpgradeDigitalTwinState } from "./twin-hook-state.js";
import { applyLocalCapabilityBridgeState } from "./mcp-bridge-canned.js";
import { applyArenaPreflightState, applyObjectiveArenaState, runArenaPreflightHarness } from "./arena-hook-states.js";
import { applyDualRuntimeWslModelState, applyRtx4080WslModelState } from "./runtime-hook-states.js";
import { applyInstallProgressState } from "./install-progress-state.js";
import { applyModelAutopilotState } from "./autopilot-hook-state.js";
import { applyBenchmarkPlacementState } from "./benchmark-hook-states.js";
import { applyBenchmarkTruthState } from "./benchmark-truth-state.js";
import { applyInstallSafetyPreflightState } from "./install-safety-state.js";
import { applyFlightRecorderState, applyRegressionConfirmationState } from "./flight-recorder-hook-states.js";
import { applyRecommendationEngineState } from "./recommendation-hook-state.js";
import { applyPrivateWorkloadPackState } from "./private-workload-hook-state.js";
import {
  applyComputerUseRegressionState,
  applyCpuFallbackSuccessState,
  applyCudaFailureState,
  applyNivaluneNeededState,
  applyReportNeededState,
} from "./journey-hook-states.js";
import { applyCapabilityPassportState } from "./passport-canned.js";
import { applyBenchmarkProofState } from "./proof-canned.js";
import { applyVelmoraProofExportState } from "./proof-export-canned.js";
import { applyPrivateMachineComparisonState } from "./proof-comparison-canned.js";
import { applyTolvenarStackArenaState, applyTolvenarStackCompassState } from "./tolvenar-stack-hook-states.js";
import { applyTolvenarRuntimeMissingState, applyTolvenarState } from "./tolvenar-canned-states.js";
import { applyWorkstackArenaState } from "./workstack-arena-canned.js";
import { applyWorkstackHumanReviewState } from "./workstack-review-canned.js";
import { applyEvidenceLedgerState } from "./evidence-ledger-state.js";

export const AUTOMATION_FUNCTIONS = {
  applyProofShareFlow,
  applyBenchmarkCommonsState,
  applyImageReadinessState,
  applyImageModelLibraryState,
  applyImageRuntimeProbeState,
  applyImageBenchmarkState,
  applyLocalActionLaneState,
  applyDemoState,
  applyMachineReplayScenario,
  applyFieldTestReadyState,
  applyHardwareTruthState,
  applyRuntimeDriverIntelligenceState,
  applyUpgradeDigitalTwinState,
  applyLocalCapabilityBridgeState,
  applyArenaPreflightState,
  applyObjectiveArenaState,
  runArenaPreflightHarness,
  applyDualRuntimeWslModelState,
  applyRtx4080WslModelState,
  applyInstallProgressState,
  applyModelAutopilotState,
  applyBenchmarkPlacementState,
  applyBenchmarkTruthState,
  applyInstallSafetyPreflightState,
  applyFlightRecorderState,
  applyRegressionConfirmationState,
  applyRecommendationEngineState,
  applyPrivateWorkloadPackState,
  applyComputerUseRegressionState,
  applyCpuFallbackSuccessState,
  applyCudaFailureState,
  applyNivaluneNeededState,
  applyReportNeededState,
  applyCapabilityPassportState,
  applyBenchmarkProofState,
  applyVelmoraProofExportState,
  applyPrivateMachineComparisonState,
  applyTolvenarStackArenaState,
  applyTolvenarStackCompassState,
  applyTolvenarRuntimeMissingState,
  applyTolvenarState,
  applyWorkstackArenaState,
  applyWorkstackHumanReviewState,
  applyEvidenceLedgerState,
  // The demo answers for the current machine, as demo mode gives them.
  demoImageReadiness: (scan = readScan()) => demoImageReadiness(scan, detectedGpuVendor),
  demoImageInstallHandoff: (scan = readScan()) => demoImageInstallHandoff(scan, detectedGpuVendor),
};
