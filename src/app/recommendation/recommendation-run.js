// @ts-check
// The recommendation run and whether a comparison is going on, read apart
// from the recommendation panel so that the reports and the other models'
// views read them without importing the panel.
import { pageStore } from "../page-store.js";

// The recommendation run shown and quoted, null before one.
/** @returns {Record<string, any> | null} */
export function readRecommendationRun() {
  return pageStore.slice("recommendationRun").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchRecommendationRun(view) {
  return pageStore.slice("recommendationRun").subscribe(view);
}

/** @param {import("../shell/store.js").View} view */
export function watchRecommendationEngineBusy(view) {
  return pageStore.slice("recommendationEngineBusy").subscribe(view);
}
