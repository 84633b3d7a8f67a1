// @ts-check
// The Tolvenar slices other panels read, apart from the panels that write them.
import { pageStore } from "../page-store.js";

// The last accepted compile result of the experiment panel, null before.
/** @returns {Record<string, any> | null} */
export function readTolvenarExperiment() {
  return pageStore.slice("tolvenarExperiment").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchTolvenarExperiment(view) {
  return pageStore.slice("tolvenarExperiment").subscribe(view);
}

// The stack arena's accepted attempts, oldest first.
/** @returns {Array<Record<string, any>>} */
export function readTolvenarStackRuns() {
  return pageStore.slice("tolvenarStackRuns").get();
}

// The owner's finish reviews the page accepted, oldest first.
/** @returns {Array<Record<string, any>>} */
export function readTolvenarStackFinishReviews() {
  return pageStore.slice("tolvenarStackFinishReviews").get();
}

// The documents of Tolvenar's steps that the evidence ledger records, and
// the hidden suite a candidate's proof is judged against, the finish
// review's chosen run (the ledger records its review) and the stack track
// whose attempts and results it records: the view is called whenever one of
// them changes.
const RECORDED_DOCUMENTS = [
  "tolvenarHiddenSuite",
  "tolvenarExperiment",
  "tolvenarIsolation",
  "tolvenarReferencePilot",
  "tolvenarOllamaCandidate",
  "tolvenarStackRuns",
  "tolvenarStackScoreboard",
  "tolvenarStackCompass",
  "tolvenarStackFinishReviews",
  "tolvenarFinishReviewRun",
  "tolvenarStackTask",
];

/** @param {import("../shell/store.js").View} view */
export function watchTolvenarDocuments(view) {
  for (const name of RECORDED_DOCUMENTS) pageStore.slice(name).subscribe(view);
}
