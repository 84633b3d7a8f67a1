// @ts-check
// The action lane as the page last knew it and its pending requests (memory
// only): the start-up polls and the passport read them.
import { pageStore } from "../page-store.js";

const laneWriter = pageStore.writer("localActionLane");
const requestsWriter = pageStore.writer("localActionRequests");
const outcomeWriter = pageStore.writer("localActionOutcome");

// A lane the backend just opened: nothing asked of it yet.
/** @param {object} lane */
export function recordLaneStarted(lane) {
  pageStore.batch(() => {
    laneWriter.set(lane);
    requestsWriter.set([]);
    outcomeWriter.set(null);
  });
}

// A request the user executed whose action closes the lane (a benchmark, an
// install), as it finished: the lane closes on its own once its client could
// read the outcome, so the page forgets it without stopping it.
/** @param {Record<string, any>} request */
export function recordLaneOutcome(request) {
  pageStore.batch(() => {
    outcomeWriter.set(request);
    recordLaneStatus(null, []);
  });
}

// The last executed request as it finished, null before one.
/** @returns {Record<string, any> | null} */
export function readLocalActionOutcome() {
  return pageStore.slice("localActionOutcome").get();
}

// The lane and its pending requests as the backend last listed them (no
// lane: it stopped).
/** @param {object | null} lane @param {unknown[]} requests */
export function recordLaneStatus(lane, requests) {
  pageStore.batch(() => {
    laneWriter.set(lane ?? null);
    requestsWriter.set(lane && Array.isArray(requests) ? requests : []);
  });
}

// No lane: it failed to start, or what it was opened on is gone.
export function forgetLane() {
  recordLaneStatus(null, []);
}

// The action lane as the page last knew it, null before.
/** @returns {Record<string, any> | null} */
export function readLocalActionLane() {
  return pageStore.slice("localActionLane").get();
}

// The lane's pending requests as the backend last listed them.
/** @returns {Array<Record<string, any>>} */
export function readLocalActionRequests() {
  return pageStore.slice("localActionRequests").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchLocalActionLane(view) {
  return pageStore.slice("localActionLane").subscribe(view);
}
