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
import { digitalTwinSummary } from "../machine/machine-now.js";
import { privateWorkloadPackSummary } from "../private-tests/private-workload-view.js";
import { installSafetyPreflightSummary } from "../runtime/install-preflight.js";
import { imageReadinessSummary } from "../image/readiness-text.js";
import { imageRuntimeProbeSummary } from "../image/probe-text.js";
import { imageBenchmarkRunSummary } from "../image/image-benchmark-text.js";
import { imageModelLibraryReportSnapshot } from "../image/library-view.js";
import { readLastArenaRun } from "../arena/arena-run-store.js";
import {
  capabilityPassportIsCurrent as isCurrent,
  capabilityPassportSourceRevision as sourceRevision,
  capabilityPassportSummary as summary,
} from "./passport-state.js";
import { pageStore } from "../page-store.js";

const passportSlice = pageStore.slice("capabilityPassport");

// A neighbour's missing answer (undefined) counts as absent (null).
const absent = (value) => (value === undefined ? null : value);

// The latest benchmark of the source revision: the newest stored record,
// else the current result.
export function passportRevisionSources() {
  const scan = pageStore.slice("scan").get();
  const current = pageStore.slice("currentBenchmark").get();
  const history = absent(readBenchmarkHistory());
  const latest = Array.isArray(history) && isObject(history[0]) ? history[0] : isObject(current) ? current : {};
  return {
    scan,
    release: absent(releaseProof()),
    latestBenchmark: latest,
    autopilot: absent(modelAutopilotSnapshot()),
    flightRecorder: absent(flightRecorderSummary()),
    twin: absent(digitalTwinSummary()),
    privateWorkload: absent(privateWorkloadPackSummary()),
    preflight: absent(installSafetyPreflightSummary({ scan, installSafetyPreflight: pageStore.slice("installSafetyPreflight").get() })),
    imageReadiness: absent(imageReadinessSummary(pageStore.slice("imageReadiness").get())),
    imageProbe: absent(imageRuntimeProbeSummary(pageStore.slice("imageRuntimeProbe").get())),
    imageBenchmark: absent(imageBenchmarkRunSummary(pageStore.slice("imageBenchmarkRun").get())),
    imageLibrary: absent(imageModelLibraryReportSnapshot()),
    recommendationRun: isObject(pageStore.slice("recommendationRun").get()) ? pageStore.slice("recommendationRun").get() : null,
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
export function capabilityPassportIsCurrent(passport = passportSlice.get()) {
  if (!passport) return false;
  return isCurrent(passport, capabilityPassportSourceRevision(), pageStore.slice("scan").get());
}

/**
 * @param {unknown} [passport]
 * @returns {Record<string, unknown> | null}
 */
export function capabilityPassportSummary(passport = passportSlice.get()) {
  return summary(passport, capabilityPassportIsCurrent(passport));
}
