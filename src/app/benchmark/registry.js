// @ts-check
// The benchmark's and its history's entries in the page's feature registry.
import { prepareBenchmarkForConsent } from "./benchmark-view.js";

export const BENCHMARK_FUNCTIONS = {
  prepareBenchmarkForConsent,
};
