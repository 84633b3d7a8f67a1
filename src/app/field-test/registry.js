// @ts-check
// The field test's entries in the page's feature registry.
import { setFieldTestProfile } from "./field-test-actions.js";
import { currentMachineReplaySnapshot, selectedFieldTestProfile } from "./field-test-view.js";
import { effectiveFieldTestProfile, fieldTestEntryPayload, fieldTestMachineEntry } from "./field-test.js";
import { currentMachineContext } from "../machine/current-context.js";
import { readScan } from "../machine/machine-slices.js";

// The field test as the panel shows it now, for the scripts' getters.
function currentFieldTestEntry() {
  return fieldTestMachineEntry(currentMachineContext(), selectedFieldTestProfile());
}

export const FIELD_TEST_FUNCTIONS = {
  // Getters for scripts: the current documents, whatever they are passed.
  effectiveFieldTestProfile: () => effectiveFieldTestProfile(readScan(), selectedFieldTestProfile()),
  fieldTestEntry: () => currentFieldTestEntry(),
  fieldTestPayload: () => fieldTestEntryPayload(currentMachineContext(), currentFieldTestEntry()),
  setFieldTestProfile,
  machineReplaySnapshot: currentMachineReplaySnapshot,
};
