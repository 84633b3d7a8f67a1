// @ts-check
// The guided journey's entries in the page's feature registry.
import { firstTestReportText, prepareFlowState, renderPreparePanel, runtimeReadinessState } from "./prepare-view.js";
import { renderFirstTestPanel } from "./first-test-view.js";
import { prepareLocalAiFlow } from "./guided-flow.js";
import { handlePrimaryAction, runPrimaryCommand } from "./primary-action-view.js";

export const JOURNEY_FUNCTIONS = {
  prepareFlowState,
  renderPreparePanel,
  firstTestReportText,
  runtimeReadinessState,
  renderFirstTestPanel,
  prepareLocalAiFlow,
  runPrimaryCommand,
  handlePrimaryAction,
};
