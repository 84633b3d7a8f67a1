// @ts-check
// What each Tolvenar step holds now, read through that step's own check:
// the later steps, the workstack arena and the ledger read these, never the
// raw slices, so a result that no longer meets its check counts as absent.
// Readers only (the slices' writers stay with their panels), so any module
// can import this one without closing an import circle.
import { pageStore } from "../page-store.js";
import { isolationResultCheck } from "./isolation-text.js";
import { referencePilotAccepted } from "./runner-text.js";
import { runtimeResultCheck } from "./runtime-text.js";
import { sandboxMatchesExperiment, sandboxReceipt } from "./sandbox-text.js";
import { acceptedVaultReceipt } from "./vault-text.js";
import { readTolvenarExperiment } from "./tolvenar-slices.js";

const hiddenSuite = pageStore.slice("tolvenarHiddenSuite");
const workerSandbox = pageStore.slice("tolvenarWorkerSandbox");
const isolation = pageStore.slice("tolvenarIsolation");
const runtime = pageStore.slice("tolvenarRuntime");
const pilot = pageStore.slice("tolvenarReferencePilot");

export function tolvenarVaultReceipt(status = hiddenSuite.get()) {
  return acceptedVaultReceipt(status);
}

export function tolvenarSandboxReceipt(status = workerSandbox.get()) {
  return sandboxReceipt(status);
}

export function tolvenarSandboxMatchesExperiment(receipt = tolvenarSandboxReceipt()) {
  return sandboxMatchesExperiment(receipt, readTolvenarExperiment());
}

export function tolvenarIsolationResult(result = isolation.get()) {
  return isolationResultCheck(result);
}

export function tolvenarRuntimeResult(result = runtime.get(), admitted = tolvenarIsolationResult() || null) {
  return runtimeResultCheck(result, admitted);
}

export function tolvenarReferencePilotResult(result = pilot.get()) {
  return referencePilotAccepted(result);
}
