// @ts-check
// The field test's actions: choose the profile, continue the checklist,
// and copy or download the field sheet once its proofs are complete.
import { FIELD_TEST_PROFILE_KEY } from "../constants.js";

import { els } from "../shell/elements.js";
import { copyText } from "../shell/clipboard.js";
import { downloadTextFile } from "../shell/download.js";
import { revealWorkspaceFeature, revealWorkspacePanel } from "../shell/navigation.js";
import { writeStorage } from "../shell/page-storage.js";
import { setStatus } from "../shell/status.js";
import { fieldTestEntryPayload, fieldTestFileName, fieldTestMarkdown, selectedProfileKey } from "./field-test.js";
import { fieldTestState, renderFieldTestPanel, watchFieldTestProfile } from "./field-test-view.js";
import { currentMachineContext } from "../machine/current-context.js";
import { readScan, watchCompatibility, watchScan } from "../machine/machine-slices.js";
import { watchUpgradeDigitalTwinRun } from "../twin/twin-run.js";
import { watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { watchArenaRun } from "../arena/arena-run-store.js";
import { watchRecommendationRun } from "../recommendation/recommendation-run.js";
import { handedIn } from "../shell/handed-in.js";
import { pageStore } from "../page-store.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("field-test/field-test-actions", ["handlePrimaryAction"]);
const above = handIns.use;
export const provideFieldTestActionsNeighbours = handIns.provide;

const profileWriter = pageStore.writer("fieldTestProfile");

// The profile is kept for the next session; the sheet follows the choice,
// and the machine, the verdict, the upgrade scenario and the measurements it
// quotes.
export function setFieldTestProfile(key) {
  const chosen = selectedProfileKey(key);
  writeStorage(FIELD_TEST_PROFILE_KEY, chosen);
  profileWriter.set(chosen);
}
watchFieldTestProfile(renderFieldTestPanel);
watchCompatibility(renderFieldTestPanel);
watchScan(renderFieldTestPanel);
watchUpgradeDigitalTwinRun(renderFieldTestPanel);
watchCurrentBenchmark(renderFieldTestPanel);
watchArenaRun(renderFieldTestPanel);
watchRecommendationRun(renderFieldTestPanel);

// The sheet also quotes the flight recorder's references, whose owner stands
// above the field test: the composition hands their watcher in.
/** @param {(view: import("../shell/store.js").View) => unknown} watchFlightRecorderReferences */
export function followFlightRecorderReferences(watchFlightRecorderReferences) {
  watchFlightRecorderReferences(renderFieldTestPanel);
}

const CONTINUE_TARGETS = { benchmark: "benchmark", nivalune: "nivalune", arena: "arena", report: "readiness" };

// Without a scan, or when the scan is the next proof, the sheet goes on with
// the primary action's analysis (no button: its default command).
export function continueFieldTest() {
  if (!readScan()) return above.handlePrimaryAction();
  const { proof } = fieldTestState(currentMachineContext());
  if (proof.complete) {
    setStatus("La fiche terrain est prête à télécharger", "ok");
    return undefined;
  }
  const next = proof.next;
  if (next.key === "scan") return above.handlePrimaryAction();
  if (next.key === "profile") {
    revealWorkspacePanel("machine", els.fieldTestBox);
    els.fieldTestProfileSelect?.focus();
  } else if (next.key === "dialogue") revealWorkspacePanel("assistant", els.chatPanel);
  else revealWorkspaceFeature(CONTINUE_TARGETS[next.key]);
  setStatus(`${next.label} : ouvre l'étape indiquée pour compléter la fiche terrain`, "warn");
  return undefined;
}

export function copyFieldTestMarkdown() {
  if (!readScan()) {
    setStatus("Scan requis avant copie de la checklist terrain", "warn");
    return false;
  }
  const ctx = currentMachineContext();
  const { entry } = fieldTestState(ctx);
  return copyText(fieldTestMarkdown(ctx, entry), "Checklist terrain copiée");
}

function completeFieldTestJson(scanWarning) {
  if (!readScan()) {
    setStatus(scanWarning, "warn");
    return null;
  }
  const ctx = currentMachineContext();
  const { entry, proof } = fieldTestState(ctx);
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
