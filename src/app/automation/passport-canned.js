// @ts-check
// The automation hook's canned passport: generated and verified on the demo
// machine, then three probes that put the page back as they found it: a scan
// that exposes no resources, a copy whose RAM was changed after sealing, and
// a history with a newer result, which makes the kept passport stale.
import { readBenchmarkHistory } from "../benchmark/benchmark-lookups.js";
import { writeBenchmarkHistory } from "../benchmark/benchmark-history-view.js";
import { readScan, restoreScan } from "../machine/machine-slices.js";
import { capabilityPassportSummary } from "../readiness/passport-currency.js";
import { els } from "../shell/elements.js";
import { capabilityPassportDocument, generateCapabilityPassport, verifyCapabilityPassportIntegrity } from "../passport/passport-view.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readCapabilityPassport } from "../readiness/passport-live.js";


function withoutResources(scan) {
  const copy = structuredClone(scan);
  for (const key of ["ram_gb", "vram_gb", "storage_free_gb"]) delete copy[key];
  const raw = copy.raw_scan ?? {};
  if (raw.memory_probe) delete raw.memory_probe.total_gb;
  if (raw.gpu_probe) delete raw.gpu_probe.vram_gb;
  return copy;
}

// Reads `read()` with `scan` made current for that moment only.
function readWithScan(scan, read) {
  const kept = readScan();
  restoreScan(scan);
  try {
    return read();
  } finally {
    restoreScan(kept);
  }
}

export async function applyCapabilityPassportState() {
  this.applyDemoState();
  await generateCapabilityPassport();
  const passport = readCapabilityPassport();
  const verified = await verifyCapabilityPassportIntegrity(passport);

  const bare = withoutResources(readScan());
  const [unknownPassport, unknownField] = readWithScan(bare, () => [capabilityPassportDocument(), this.fieldTestEntry()]);

  const tampered = structuredClone(passport);
  tampered.machine.ram_gb = Number(tampered.machine.ram_gb) + 1;
  const tamperedVerified = await verifyCapabilityPassportIntegrity(tampered);

  const history = readBenchmarkHistory();
  const newest = history.reduce((latest, entry) => Math.max(latest, Number(entry.created_at_ms) || 0), 0);
  writeBenchmarkHistory([{ ...structuredClone(readCurrentBenchmark()), created_at_ms: newest + 10_000 }, ...history]);
  const staleSummary = capabilityPassportSummary(passport);
  writeBenchmarkHistory(history);

  return {
    passport,
    unknownPassport,
    unknownField,
    verified,
    tamperedVerified,
    staleSummary,
    summary: capabilityPassportSummary(passport),
    doctor: this.hardwareDoctorSnapshot(),
    readiness: this.readiness(),
    bridge: this.drelmontBridge(),
    field: this.fieldTestEntry(),
    memory: this.memoryMarkdown(),
    panel: els.capabilityPassportBox?.textContent ?? "",
  };
}
