// @ts-check
// The field-test feature's controls, bound by the feature once the page is composed.
import { els } from "../shell/elements.js";
import { bindControls, VALUE } from "../shell/controls.js";
import { selectedFieldTestProfile } from "./field-test-view.js";
import { continueFieldTest, copyFieldTestJson, copyFieldTestMarkdown, downloadFieldTestJson, setFieldTestProfile } from "./field-test-actions.js";
import { followFlightRecorderReferences, provideFieldTestActionsNeighbours } from "./field-test-actions.js";

/** @type {import("../shell/controls.js").ControlRow[]} */
export const FIELD_TEST_CONTROLS = [
  [["continueFieldTestBtn"], "click", continueFieldTest],
  [["copyFieldTestBtn"], "click", copyFieldTestMarkdown],
  [["copyFieldTestJsonBtn"], "click", copyFieldTestJson],
  [["downloadFieldTestJsonBtn"], "click", downloadFieldTestJson],
  [["fieldTestProfileSelect"], "change", [setFieldTestProfile, VALUE]],
];

// The profile chosen in an earlier session shows before any binding.
/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountFieldTest(handed) {
  if (els.fieldTestProfileSelect) els.fieldTestProfileSelect.value = selectedFieldTestProfile();
  bindControls(FIELD_TEST_CONTROLS);
  provideFieldTestActionsNeighbours(handed.fieldTestActions);
  followFlightRecorderReferences(handed.watchFlightRecorderReferences);
}
