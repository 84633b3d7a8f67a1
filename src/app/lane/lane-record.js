// @ts-check
// The action lane as the page last knew it and its pending requests (memory
// only): the start-up polls and the passport read them.
import { pageStore } from "../page-store.js";

const laneWriter = pageStore.writer("localActionLane");
const requestsWriter = pageStore.writer("localActionRequests");

/** @param {object | null} lane */
export function setLocalActionLane(lane) {
  laneWriter.set(lane ?? null);
}

/** @param {unknown[]} requests */
export function setLocalActionRequests(requests) {
  requestsWriter.set(requests);
}

// The action lane as the page last knew it, null before.
/** @returns {Record<string, any> | null} */
export function readLocalActionLane() {
  return pageStore.slice("localActionLane").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchLocalActionLane(view) {
  return pageStore.slice("localActionLane").subscribe(view);
}
