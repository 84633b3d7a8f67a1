// @ts-check
// The action lane panel's entries in the page's feature registry, under the
// names the shell's wiring, start-up and poll call.
import { state } from "../bootstrap.js";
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
import { applyLocalActionLaneState } from "./lane-canned.js";
import { pageStore } from "../page-store.js";

const choices = () => ({
  client: els.localActionClientSelect?.value,
  destination: els.localActionExportDestination?.value,
  nowMs: Date.now(),
});

export const LANE_FUNCTIONS = {
  localActionLaneIsRunning,
  localActionClient: () => localActionClient(els.localActionClientSelect?.value, state.scan),
  localActionAllowedModels: () => localActionAllowedModels(state),
  localActionExportSnapshot: () => localActionExportSnapshot(state, els.localActionExportDestination?.value, Date.now()),
  localActionLaneStartPayload: () => localActionLaneStartPayload(state, choices()),
  localActionLaneClientConfig: () => localActionLaneClientConfig(pageStore.slice("localActionLane").get(), els.localActionClientSelect?.value, Date.now()),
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
  applyLocalActionLaneState,
};
