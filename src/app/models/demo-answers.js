// Answers of the benchmark and chat commands when the page runs without the
// backend. Each call builds a new object stamped with the page clock.

export const DEMO_CHAT_ANSWER =
  "Ton PC peut faire tourner des modèles légers à moyens avec Ollama ; commence par qwen3:0.6b pour valider l'installation, puis monte vers un modèle plus lourd selon la RAM et la VRAM détectées.";

export const DEMO_BENCHMARK_PREVIEW =
  "La VRAM stocke les poids du modèle et le contexte, ce qui évite les allers-retours lents avec la RAM.";

export function demoChat(model, prompt, now = Date.now()) {
  return {
    model,
    prompt,
    elapsed_ms: 980,
    output_chars: 220,
    estimated_tokens: 55,
    estimated_tokens_per_second: 56.1,
    measurement_source: "ollama_api",
    total_duration_ms: 980,
    load_duration_ms: 40,
    prompt_eval_count: 42,
    prompt_eval_duration_ms: 120,
    prompt_tokens_per_second: 350,
    eval_count: 55,
    eval_duration_ms: 980,
    success: true,
    timed_out: false,
    output_preview: DEMO_CHAT_ANSWER,
    output_text: DEMO_CHAT_ANSWER,
    output_truncated: false,
    done_reason: "stop",
    error: null,
    created_at_ms: now,
  };
}

async function sha256Hex(text) {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return "";
  const digest = await subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// The measured record of a demo benchmark; the proof blocks are added by the
// same evidence step as a real result.
export async function demoBenchmarkRecord(state, model, standardPrompt, now = Date.now()) {
  return {
    model,
    machine_key: state?.scan?.machine_key || "demo-local",
    runtime: "native",
    prompt: standardPrompt,
    prompt_sha256: await sha256Hex(standardPrompt),
    elapsed_ms: 1200,
    output_chars: 180,
    estimated_tokens: 45,
    estimated_tokens_per_second: 37.5,
    measurement_source: "ollama_api",
    total_duration_ms: 1200,
    load_duration_ms: 120,
    prompt_eval_count: 30,
    prompt_eval_duration_ms: 150,
    prompt_tokens_per_second: 200,
    eval_count: 45,
    eval_duration_ms: 1200,
    success: true,
    timed_out: false,
    output_preview: DEMO_BENCHMARK_PREVIEW,
    error: null,
    execution_mode: "auto",
    runtime_model_size_bytes: 5200000000,
    runtime_vram_bytes: 5200000000,
    runtime_gpu_offload_percent: 100,
    runtime_processor: "gpu",
    runtime_evidence_source: "ollama_api_ps",
    created_at_ms: now,
  };
}
