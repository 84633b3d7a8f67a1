// @ts-check
// The activation funnel in the page's local storage. Every access is
// guarded: a refused or full storage only means the funnel is not kept, and
// a corrupt stored funnel reads as a fresh one.

import { ACTIVATION_FUNNEL_KEY } from "../constants.js";
import { readStoredText, removeStorage, writeStorage } from "../shell/page-storage.js";
import { releaseProof } from "../release/release-view.js";
import { activationIdentity, freshFunnel, funnelFromStored, funnelSnapshot, recordMilestone } from "./funnel.js";

// A funnel is a few hundred bytes; anything far larger was not written here.
const FUNNEL_MAX_BYTES = 64 * 1024;

const nowIso = () => new Date().toISOString();

export function activationBuildIdentity() {
  return activationIdentity(releaseProof());
}

export function readActivationFunnel() {
  return funnelFromStored(readStoredText(ACTIVATION_FUNNEL_KEY, { maxBytes: FUNNEL_MAX_BYTES }), activationBuildIdentity(), nowIso());
}

export function writeActivationFunnel(funnel) {
  let textValue;
  try {
    textValue = JSON.stringify(funnel);
  } catch {
    return false;
  }
  return writeStorage(ACTIVATION_FUNNEL_KEY, textValue);
}

export function activationFunnelSnapshot(funnel = readActivationFunnel()) {
  return funnelSnapshot(funnel, activationBuildIdentity());
}

export function recordActivationMilestone(key, atIso = nowIso()) {
  const { funnel, changed } = recordMilestone(readActivationFunnel(), key, atIso);
  if (changed) writeActivationFunnel(funnel);
  return activationFunnelSnapshot(funnel);
}

export function resetActivationFunnel() {
  removeStorage(ACTIVATION_FUNNEL_KEY);
  return activationFunnelSnapshot(freshFunnel(activationBuildIdentity(), nowIso()));
}
