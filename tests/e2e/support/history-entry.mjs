// One valid entry of the benchmark history archive, as the backend writes
// them: entry `n` is created n milliseconds after the first, for `model`.
const hex = (c) => c.repeat(64);

export function historyEntry(n = 0, model = "qwen3:8b") {
  return {
    schema: "kelvanor.velmora_benchmark_history_entry.v1",
    id: `bench-${1765000000000 + n}`,
    created_at_ms: 1765000000000 + n,
    model,
    runtime: "native",
    execution_mode: "auto",
    success: true,
    timed_out: false,
    machine: { profile_sha256: hex("a"), name: "Machine locale", os: "Debian 12", cpu: "AMD Ryzen 7 7800X3D", gpu: "Radeon RX 7800 XT", ram_gb: 32.0, vram_gb: 16.0 },
    protocol: { schema: "kelvanor.benchmark_protocol.v2", prompt_sha256: hex("b"), ollama_version: "0.9.0", settings_sha256: hex("c"), protocol_sha256: hex("d") },
    metrics: {
      generation_tokens_per_second: 41.3,
      prompt_tokens_per_second: 350.5,
      elapsed_ms: 2400,
      total_duration_ms: 2300,
      load_duration_ms: 120,
      eval_duration_ms: 1900,
      eval_count: 80,
      gpu_offload_percent: null,
      runtime_vram_bytes: 6000000000,
    },
    environment: { gpu_driver: "550.54", cuda_driver_max: "12.4", rebar_status: "enabled", pcie_link: "x16/x16", app_version: "1.0.0", build_id: "build-42", source_commit: "0123abcd", frozen: true, time_bounded: true },
    provenance: { measurement_source: "ollama_api", runtime_evidence_source: "ollama_api_ps", local_only: true, raw_prompt_stored: false, raw_output_stored: false, cause_proven: false },
  };
}
