// @ts-check
// One read of the slices the model helpers reason from: the scan and its
// compatibility verdict, the pulls going on and the models installed since
// the scan, and the current benchmark. The helpers take this record as their
// first argument, so they stay pure and a test hands them a literal. The
// slices' owners stand above this file, so their readers are handed in.
import { handedIn } from "./shell/handed-in.js";

const handIns = handedIn("page-facts", ["readScan", "readCompatibility", "readCurrentBenchmark", "readModelInstalls"]);
const use = handIns.use;
// The store floor's mount: the composition hands the facts their readers.
export const mountPageFacts = handIns.provide;

/**
 * @typedef {{
 *   scan: any,
 *   compatibility: any,
 *   benchmark: any,
 *   installingModels: Record<string, unknown>,
 *   optimisticInstalledModels: string[],
 * }} ModelFacts
 */

/** @returns {ModelFacts} */
export function modelFacts() {
  const installs = use.readModelInstalls();
  return {
    scan: use.readScan(),
    compatibility: use.readCompatibility(),
    benchmark: use.readCurrentBenchmark(),
    installingModels: installs.installing,
    optimisticInstalledModels: installs.optimistic,
  };
}
