// Small records shared by the proof engine tests: one exact standard
// benchmark, its protocol, and a machine scan.
import { createHash } from "node:crypto";
import { STANDARD_PROMPT, buildBenchmarkProtocol, canonicalJson } from "../../../src/modules/benchmark-proof-engine/core.js";

export const PROMPT_DIGEST = "c".repeat(64);

export function exactBenchmark(fields = {}) {
  return {
    model: "qwen3:4b",
    prompt: STANDARD_PROMPT,
    prompt_sha256: PROMPT_DIGEST,
    success: true,
    measurement_source: "ollama_api",
    estimated_tokens_per_second: 42.5,
    prompt_tokens_per_second: 310,
    elapsed_ms: 2400,
    load_duration_ms: 800,
    runtime: "native",
    runtime_processor: "gpu",
    runtime_gpu_offload_percent: 100,
    runtime_evidence_source: "ollama_api_ps",
    created_at_ms: Date.UTC(2026, 6, 1, 10, 0, 0),
    ...fields,
  };
}

export function protocolOf(benchmark, input = {}) {
  return buildBenchmarkProtocol({ benchmark, ollama_version: "0.9.1", release: { app_version: "0.1.2", build_id: "20260813131940" }, ...input });
}

export function scan(fields = {}) {
  return {
    name: "Poste bureau",
    machine_key: "local-0123456789abcdef",
    cpu_name: "AMD Ryzen 7 7700",
    gpu_name: "NVIDIA GeForce RTX 4070",
    ram_gb: 32,
    vram_gb: 12,
    unified_memory: false,
    os_name: "Microsoft Windows 11 Pro",
    ...fields,
  };
}

// Seals a card the way the page does before a download.
export function sealed(card) {
  const digest = createHash("sha256").update(canonicalJson(card), "utf8").digest("hex");
  return {
    ...card,
    integrity: {
      algorithm: "SHA-256",
      canonicalization: "recursive-key-sort-json-v1",
      scope: "canonical_document_without_integrity",
      digest,
      identity_signature: false,
      verification_semantics: "coherence_not_provenance",
    },
  };
}
