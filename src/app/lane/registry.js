// @ts-check
// The action lane panel's entries in the page's feature registry, under the
// names the shell's wiring, start-up and poll call.
import { els } from "../shell/elements.js";
import {
  localActionAllowedModels,
  localActionClient,
  localActionExportSnapshot,
  localActionLabel,
  localActionLaneClientConfig,
  localActionLaneStartPayload,
  localActionStateLabel,
  localActionTargetLines,
} from "./lane-text.js";
import {
  approveLocalActionRequest,
  copyLocalActionConfig,
  copyLocalActionToken,
  currentLaneReport,
  executeLocalActionRequest,
  invalidateLocalActionLaneState,
  localActionLaneIsRunning,
  localActionRequestById,
  refreshLocalActionLaneStatus,
  rejectLocalActionRequest,
  renderLocalActionLanePanel,
  renderLocalActionRequest,
  startLocalActionLane,
  stopLocalActionLane,
} from "./lane-view.js";
import { modelFacts } from "../page-facts.js";
import { readLocalActionLane } from "./lane-record.js";
import { readScan } from "../machine/machine-slices.js";

const choices = () => ({
  client: els.localActionClientSelect?.value,
  destination: els.localActionExportDestination?.value,
  nowMs: Date.now(),
});

export const LANE_FUNCTIONS = {
  localActionLaneIsRunning,
  localActionClient: () => localActionClient(els.localActionClientSelect?.value, readScan()),
  localActionAllowedModels: () => localActionAllowedModels(modelFacts()),
  localActionExportSnapshot: () =>
    localActionExportSnapshot(currentLaneReport(), readScan()?.machine_key, els.localActionExportDestination?.value, Date.now()),
  localActionLaneStartPayload: () => localActionLaneStartPayload(modelFacts(), currentLaneReport(), choices()),
  localActionLaneClientConfig: () => localActionLaneClientConfig(readLocalActionLane(), els.localActionClientSelect?.value, Date.now()),
  localActionStateLabel,
  localActionLabel,
  localActionTargetLines,
  renderLocalActionRequest,
  renderLocalActionLanePanel,
  startLocalActionLane,
  stopLocalActionLane,
  refreshLocalActionLaneStatus,
  copyLocalActionConfig,
  copyLocalActionToken,
  approveLocalActionRequest,
  rejectLocalActionRequest,
  executeLocalActionRequest,
  localActionRequestById,
  invalidateLocalActionLaneState,
};
