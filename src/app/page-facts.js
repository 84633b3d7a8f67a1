// @ts-check
// One read of the slices the model helpers reason from: the scan and its
// compatibility verdict, the pulls going on and the models installed since
// the scan, and the current benchmark. The helpers take this record as their
// first argument, so they stay pure and a test hands them a literal.
import { pageStore } from "./page-store.js";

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
  const installs = pageStore.slice("modelInstalls").get();
  return {
    scan: pageStore.slice("scan").get(),
    compatibility: pageStore.slice("compatibility").get(),
    benchmark: pageStore.slice("currentBenchmark").get(),
    installingModels: installs.installing,
    optimisticInstalledModels: installs.optimistic,
  };
}
