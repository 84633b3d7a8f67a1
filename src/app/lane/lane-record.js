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
