// @ts-check
// The page's one capability passport: its renewal, and its invalidation,
// which every feature whose new measurement makes it stale calls.

import { backend } from "../shell/backend.js";
import { pageStore } from "../page-store.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("readiness/passport-live", [
  "readLocalActionLane",
  "forgetLane",
  "readLocalCapabilityBridge",
  "forgetBridge",
  "dropProofExportReceipt",
  "buildCapabilityPassport",
  "verifyCapabilityPassportIntegrity",
]);
const above = handIns.use;
export const providePassportLiveNeighbours = handIns.provide;

const passportSlice = pageStore.writer("capabilityPassport");

function running(record, nowMs) {
  return record?.running === true && Number(record.expires_at_ms) > nowMs;
}

// A passport built and sealed from the page as it is now replaces the one
// before, once its seal reads back; a passport that does not is never kept.
// What was opened on the one before (the bridge, the lane, the export
// receipt) stays: each is judged against the passport it finds, and only an
// invalidation drops them.
/** @returns {Promise<Record<string, any>>} the passport now the page's */
export async function renewCapabilityPassport() {
  const passport = await above.buildCapabilityPassport();
  if (!(await above.verifyCapabilityPassportIntegrity(passport))) throw new Error("l'empreinte générée n'a pas pu être relue");
  passportSlice.set(passport);
  return passport;
}

// Drops the passport and everything that was opened on it: the read-only
// bridge and the action lane stop (without waiting: their failure changes
// nothing here), and the proof export receipt no longer applies. A bridge
// that a lane action kept goes on. The passport's panel, which the slice
// redraws, redraws the lane after it.
export function invalidateCapabilityPassport() {
  const nowMs = Date.now();
  const bridge = above.readLocalCapabilityBridge();
  // A server kept past its passport by a lane action stops only at the user's word.
  const keptBridge = bridge?.kept_past_passport === true && running(bridge, nowMs);
  const bridgeRunning = !keptBridge && running(bridge, nowMs);
  const laneRunning = running(above.readLocalActionLane(), nowMs);
  passportSlice.set(null);
  if (!keptBridge) above.forgetBridge();
  above.forgetLane();
  above.dropProofExportReceipt();
  if (!backend.isDemo) {
    if (bridgeRunning) backend.call("stop_local_capability_bridge").catch(() => {});
    if (laneRunning) backend.call("stop_local_action_lane").catch(() => {});
  }
}

// The capability passport generated on this page, null once invalidated.
/** @returns {Record<string, any> | null} */
export function readCapabilityPassport() {
  return pageStore.slice("capabilityPassport").get();
}

/** @param {import("../shell/store.js").View} view */
export function watchCapabilityPassport(view) {
  return pageStore.slice("capabilityPassport").subscribe(view);
}
