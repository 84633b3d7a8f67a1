// A capability passport built by the page's own builder from a small machine:
// fractional, tiny and very large numbers, so the canonical text of both
// sides must agree on every number form. Sealed with Web Crypto's SHA-256.
import { canonicalJson } from "../../../src/modules/benchmark-proof-engine/canonical.js";
import { buildReadinessReport } from "../../../src/app/readiness/report.js";
import { capabilityPassportDocument, sealCapabilityPassport } from "../../../src/app/passport/passport-document.js";
import { drelmontReadinessProfile } from "../../../src/app/passport/drelmont-profile.js";
import { localCapabilityBridgePayload } from "../../../src/app/mcp/bridge-text.js";

export async function pageSha256Hex(value) {
  const bytes = new TextEncoder().encode(typeof value === "string" ? value : canonicalJson(value));
  return Buffer.from(await crypto.subtle.digest("SHA-256", bytes)).toString("hex");
}

export const PASSPORT_SCAN = {
  machine_key: "local-0123456789abcdef",
  name: "Poste bureau",
  cpu_name: "AMD Ryzen 7 7700",
  cpu_cores: 8,
  gpu_name: "NVIDIA GeForce RTX 4070",
  gpu_vendor: "nvidia",
  ram_gb: 32,
  vram_gb: 12,
  storage_free_gb: 412.75,
  os_name: "Linux",
  os_version: "6.12",
  runtimes: { ollama: { installed: true, version: "0.9.1" }, wsl: { installed: false } },
  installed_models: [{ name: "qwen3", tag: "0.6b", size_gb: 0.52, source: "ollama" }],
  raw_scan: { memory_probe: { source: "dmi", module_count: 2 }, gpu_probe: { source: "nvidia-smi", temperature_c: 41.5 } },
};

export const PASSPORT_HISTORY = [
  {
    model: "qwen3:0.6b",
    success: true,
    created_at_ms: 1_765_000_000_123,
    estimated_tokens_per_second: 0.0000015,
    elapsed_ms: 12_345_678_901_234_568,
    runtime_gpu_offload_percent: 1.5e-7,
    measurement_source: "ollama_api",
  },
  { model: "phi4", success: false },
];

const PASSPORT_NOW = Date.UTC(2026, 11, 17, 7, 0, 0, 5);

// The readiness report and the handoff profile the passport is built from;
// the bridge's snapshot carries them beside the passport.
export function passportSources({ now = PASSPORT_NOW } = {}) {
  const report = buildReadinessReport({
    now,
    flow: { flags: { scanned: true, ollamaReady: true, modelReady: true }, status: "benchmark à lancer", testModel: "qwen3:0.6b", recommended: {} },
    scan: PASSPORT_SCAN,
    runtime: { key: "untested", label: "À mesurer", detail: "Aucun benchmark.", tone: "warn" },
    machineLabels: { ram: "32 Go", gpu: PASSPORT_SCAN.gpu_name, vram: "12 Go", ollama: "0.9.1" },
  });
  const drelmont = drelmontReadinessProfile({ now, scan: PASSPORT_SCAN, ollamaUsable: true, runtime: "native", siteOrigin: "https://kelvanor.example" });
  return { report, drelmont };
}

export function passportDocument({ now = PASSPORT_NOW } = {}) {
  const { report, drelmont } = passportSources({ now });
  return capabilityPassportDocument({
    scan: PASSPORT_SCAN,
    release: { app_version: "0.1.2", build_id: "20261217", source_commit: "abc123" },
    report,
    doctor: { schema: "kelvanor.hardware_doctor.v2", score: 77.5 },
    drelmont,
    history: PASSPORT_HISTORY,
    evidence: { status: "gpu-proven", gpu_offload_percent: 100 },
    bridgePolicy: { read_only: true },
    issuerUrl: "https://kelvanor.example/telecharger-scanner-ia-local",
    now,
    sourceRevision: "local-0123456789abcdef|0.1.2|20261217",
  });
}

export function sealedPassport(options) {
  return sealCapabilityPassport(passportDocument(options), pageSha256Hex);
}

// The capability bridge's snapshot as the page sends it to the backend, around
// the sealed passport above.
export async function bridgeSnapshot({ now = PASSPORT_NOW } = {}) {
  const { report, drelmont } = passportSources({ now });
  return localCapabilityBridgePayload({ passport: await sealedPassport({ now }), report, profile: drelmont, nowMs: now });
}
