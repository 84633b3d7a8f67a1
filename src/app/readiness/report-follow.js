// @ts-check
// What the readiness report is built from: the scan and its failure, the
// current benchmark, the runs and answers it quotes, the flight recorder's
// references and the model in the benchmark field whose comparison it
// quotes, the twin run, the passport and the proof's steps. Whatever draws
// or keeps the report follows all of them here, whoever changes one. The
// sources whose owners stand above this floor (the MCP bridge, the final
// report's time, the account link) are handed in where the page is composed.
import { watchArenaRun } from "../arena/arena-run-store.js";
import { watchModelAutopilotProfiles } from "../autopilot/autopilot-profiles.js";
import { watchModelAutopilotRun } from "../autopilot/autopilot-run.js";
import { watchBenchmarkModel } from "../benchmark/benchmark-model.js";
import { watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { watchChatResult } from "../chat/chat-result.js";
import { watchFlightRecorderReferences } from "../flight-recorder/flight-recorder-references.js";
import { watchAnalysisError, watchScan } from "../machine/machine-slices.js";
import { watchPrivateWorkloadRun } from "../private-tests/private-workload-run.js";
import { watchRecommendationRun } from "../recommendation/recommendation-run.js";
import { watchUpgradeDigitalTwinRun } from "../twin/twin-run.js";
import { watchCapabilityPassport } from "./passport-live.js";
import { watchReadinessProof } from "./readiness-proof.js";

/** @typedef {(view: import("../shell/store.js").View) => unknown} Watcher */

/** @type {Watcher[]} */
const SOURCES = [
  watchCurrentBenchmark,
  watchCapabilityPassport,
  watchArenaRun,
  watchChatResult,
  watchModelAutopilotRun,
  watchModelAutopilotProfiles,
  watchFlightRecorderReferences,
  watchBenchmarkModel,
  watchPrivateWorkloadRun,
  watchRecommendationRun,
  watchReadinessProof,
  watchScan,
  watchAnalysisError,
  watchUpgradeDigitalTwinRun,
];

/** @type {Watcher[]} */
const sourcesAbove = [];
/** @type {import("../shell/store.js").View[]} */
const followers = [];

/** @param {import("../shell/store.js").View} view */
export function watchReadinessReport(view) {
  followers.push(view);
  for (const watch of [...SOURCES, ...sourcesAbove]) watch(view);
}

// A follower may be added before or after the composition hands these in.
/** @param {Watcher[]} watchers */
export function followReportSourcesAbove(watchers) {
  for (const watch of watchers) {
    sourcesAbove.push(watch);
    for (const view of followers) watch(view);
  }
}
