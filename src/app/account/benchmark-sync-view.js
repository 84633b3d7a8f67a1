// @ts-check
// Saving one local benchmark to the account, with the proof envelope the page
// can build; the backend checks that envelope again before it leaves.
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { setDisabled } from "../shell/dom.js";

import { machineIdOf } from "./account-text.js";
import { refreshAuthState } from "./account-view.js";
import { benchmarkProofSyncEnvelope } from "../proof/proof-view.js";
import { benchmarkCommonsBenchmarkFingerprint, benchmarkCommonsEligibleBenchmark, refreshBenchmarkCommonsStatus } from "../commons/commons-view.js";
import { accountLink, recordBenchmarkSync } from "./account-link.js";
import { recordMachineSaved } from "../readiness/readiness-proof.js";
import { pageStore } from "../page-store.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";

// True after a sync, false after a failure, nothing when the page lacks a
// scan or the benchmark.
export async function syncBenchmarkValue(benchmark, button = els.syncBenchmarkBtn) {
  const scan = readScan();
  if (!scan || !benchmark) {
    setStatus("Scan et benchmark requis avant synchronisation", "bad");
    return undefined;
  }
  setDisabled(button, true);
  setStatus("Synchronisation benchmark...");
  try {
    const proof = benchmarkProofSyncEnvelope(benchmark) ?? null;
    const reply = await backend.call("sync_benchmark_with_token", { scan, benchmark, proof });
    const machineId = machineIdOf(reply?.machine?.id) ?? accountLink().machineId;
    pageStore.batch(() => {
      recordBenchmarkSync(machineId, benchmarkCommonsBenchmarkFingerprint(benchmark) ?? "");
      recordMachineSaved(machineId !== null);
    });
    setStatus(`Benchmark synchronisé #${reply?.benchmark?.id ?? ""}`, "ok");
    await Promise.resolve(refreshBenchmarkCommonsStatus(true)).catch(() => {});
    return true;
  } catch (error) {
    setStatus(errorText(error), "bad");
    return false;
  } finally {
    await refreshAuthState().catch(() => {});
  }
}

export function syncBenchmark() {
  return syncBenchmarkValue(readCurrentBenchmark(), els.syncBenchmarkBtn);
}

export function syncBenchmarkForCommons() {
  const benchmark = benchmarkCommonsEligibleBenchmark();
  if (!benchmark) {
    setStatus("Mesure standard Benchmark Commons introuvable", "warn");
    return undefined;
  }
  return syncBenchmarkValue(benchmark, els.syncBenchmarkCommonsBtn);
}
