// @ts-check
// Whether the page's capability passport still matches the measurements now
// on the page, and its summary for other views. Kept apart from the
// passport's writer (passport-live.js): the currency reads the whole report's
// sources, which read the features that drop the passport.

import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { isObject } from "../shell/values.js";
import { releaseProof } from "../release/release-view.js";
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { modelAutopilotSnapshot } from "../autopilot/autopilot-view.js";
import { flightRecorderSummary } from "../flight-recorder/flight-recorder-view.js";
import { digitalTwinSummary } from "../machine-panel/machine-now.js";
import { privateWorkloadPackSummary } from "../private-tests/private-workload-view.js";
import { installSafetyPreflightSummary } from "../runtime/install-preflight.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import {
  capabilityPassportIsCurrent as isCurrent,
  capabilityPassportSourceRevision as sourceRevision,
  capabilityPassportSummary as summary,
} from "./passport-state.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";
import { readCapabilityPassport } from "./passport-live.js";
import { readRecommendationRun } from "../recommendation/recommendation-run.js";
import { readInstallSafetyPreflight } from "../runtime/model-installs.js";
import { imageEvidence } from "./image-summaries.js";

// A neighbour's missing answer (undefined) counts as absent (null).
const absent = (value) => (value === undefined ? null : value);

// The latest benchmark of the source revision: the newest stored record,
// else the current result.
export function passportRevisionSources() {
  const scan = readScan();
  const current = readCurrentBenchmark();
  const history = absent(readBenchmarkHistory());
  const latest = Array.isArray(history) && isObject(history[0]) ? history[0] : isObject(current) ? current : {};
  const image = imageEvidence();
  return {
    scan,
    release: absent(releaseProof()),
    latestBenchmark: latest,
    autopilot: absent(modelAutopilotSnapshot()),
    flightRecorder: absent(flightRecorderSummary()),
    twin: absent(digitalTwinSummary()),
    privateWorkload: absent(privateWorkloadPackSummary()),
    preflight: absent(installSafetyPreflightSummary({ scan, installSafetyPreflight: readInstallSafetyPreflight() })),
    imageReadiness: image.readiness,
    imageProbe: image.probe,
    imageBenchmark: image.benchmark,
    imageLibrary: image.library,
    recommendationRun: isObject(readRecommendationRun()) ? readRecommendationRun() : null,
    arenaRun: absent(readLastArenaRun()),
  };
}

/** @returns {string} */
export function capabilityPassportSourceRevision() {
  return sourceRevision(passportRevisionSources(), BENCHMARK_PROOF_ENGINE.canonicalJson);
}

/**
 * @param {unknown} [passport]
 * @returns {boolean}
 */
export function capabilityPassportIsCurrent(passport = readCapabilityPassport()) {
  if (!passport) return false;
  return isCurrent(passport, capabilityPassportSourceRevision(), readScan());
}

/**
 * @param {unknown} [passport]
 * @returns {Record<string, unknown> | null}
 */
export function capabilityPassportSummary(passport = readCapabilityPassport()) {
  return summary(passport, capabilityPassportIsCurrent(passport));
}
