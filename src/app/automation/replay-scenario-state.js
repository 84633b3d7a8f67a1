// @ts-check
// Scripted replay of a described machine from a clean page: everything a
// previous session left (results, runs, chat, prompts, profiles, the proof
// and its links) is dropped first, so the snapshot reads only the machine
// given.
import { isObject } from "../shell/values.js";
import { removeStorage } from "../shell/page-storage.js";
import { CHAT_HISTORY_KEY, PROMPT_LIBRARY_KEY } from "../constants.js";
import { machineReplayCompatibility, machineReplayScan } from "./demo-fixtures.js";
import { renderCompatibility, renderScan } from "../machine-panel/render-pass.js";
import { showKeptBenchmark } from "../benchmark/current-benchmark.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { writeLastArenaRun } from "../arena/arena-run-store.js";
import { writeRecommendationRun } from "../recommendation/recommendation-view.js";
import { forgetUsageProfile } from "../recommendation/usage-profile.js";
import { resetActivationFunnel } from "../beta/funnel-view.js";
import { invalidateCapabilityPassport } from "../readiness/passport-live.js";
import { forgetRecordedInstalls } from "../runtime/model-installs.js";
import { FIELD_TEST_PROFILE_KEY } from "../field-test/field-test.js";
import { setFieldTestProfile } from "../field-test/field-test-actions.js";
import { currentMachineReplaySnapshot } from "../field-test/field-test-view.js";
import { forgetChatAnswer } from "../chat/chat-result.js";
import { clearNote } from "../local-exports/memory-note-state.js";
import { dropAutopilotRun } from "../autopilot/autopilot-run.js";
import { dropTwinRun } from "../twin/twin-run.js";
import { forgetSyncedMachine } from "../account/account-link.js";
import { resetReadinessProof } from "../readiness/readiness-proof.js";
import { pageStore } from "../page-store.js";

function forgetPreviousSession() {
  for (const key of [CHAT_HISTORY_KEY, PROMPT_LIBRARY_KEY, FIELD_TEST_PROFILE_KEY]) removeStorage(key);
  forgetUsageProfile();
  resetActivationFunnel();
  writeBenchmarkHistory([]);
  writeLastArenaRun(null);
  writeRecommendationRun(null);
  showKeptBenchmark(null);
  invalidateCapabilityPassport();
  forgetRecordedInstalls();
  forgetChatAnswer();
  clearNote();
  dropAutopilotRun();
  dropTwinRun();
  forgetSyncedMachine();
  resetReadinessProof();
}

export function applyMachineReplayScenario(input = {}) {
  const given = isObject(input) ? input : {};
  // One batch: the journey, the readiness panel and the primary action
  // follow the scan and the benchmark written here, and redraw once, from the
  // whole replayed machine with its field profile.
  pageStore.batch(() => {
    forgetPreviousSession();
    renderScan(machineReplayScan(given.scan));
    renderCompatibility(machineReplayCompatibility(given.compatibility, given.catalog));
    setFieldTestProfile("auto");
  });
  return currentMachineReplaySnapshot(typeof given.key === "string" ? given.key : "");
}
