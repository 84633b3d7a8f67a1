// @ts-check
// The shell's demo fixtures: what the page shows outside the desktop window
// in place of command answers. Every call builds a new object, so a caller
// may change what it gets; timestamps come from the page clock at the call.
import { BENCHMARK_PROOF_ENGINE } from "../bootstrap.js";
import { els } from "../shell/elements.js";
import { MAKER_SITE_ORIGIN } from "../shell/maker-site.js";
import { isObject } from "../shell/values.js";
import { readCompatibility, readScan } from "../machine/machine-slices.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { accountLink } from "../account/account-link.js";
import { benchmarkEnvironmentSnapshot } from "../proof/stamping.js";
import { featureFunction } from "../feature-functions.js";

// SHA-256 of the engine's standard prompt, the only prompt demo results use;
// a node test recomputes it from the engine's text.
export const STANDARD_PROMPT_SHA256 = "785069663c8549aa54592ee3ecf3d11abac6a37b82080658d3ef6a5528f973ef";
const OLLAMA_INSTALL_SCRIPT = "https://ollama.com/install.sh";
const now = () => Date.now();

export function demoScan() {
  return {
    name: "RTX 3090 / Ryzen 9",
    machine_key: "demo-local",
    source: "browser-demo",
    observed_at_ms: now(),
    os_name: "Linux (demo)",
    os_version: "navigateur",
    cpu_name: "Ryzen 9",
    cpu_cores: 16,
    ram_gb: 64,
    gpu_name: "NVIDIA GeForce RTX 3090",
    gpu_vendor: "NVIDIA",
    gpu_category: "high-end",
    vram_gb: 24,
    unified_memory: false,
    storage_free_gb: 420,
    runtimes: {
      ollama: { installed: true, version: "ollama demo" },
      ollama_wsl: { installed: false, version: null, source: "ollama-wsl" },
      // The program runs on Linux, where WSL does not apply: the demo's
      // scan reads as the backend's Linux scan does.
      wsl: {
        applicable: false,
        installed: false,
        version: null,
        state: "windows_native",
        source: "wsl.exe",
        default_distribution: null,
        distributions: [],
        ollama_ready: false,
        gpu_bridge: "unknown",
        gpu_bridge_source: "",
        install_command: "wsl.exe --install",
        ollama_install_command: `wsl.exe sh -lc "curl -fsSL ${OLLAMA_INSTALL_SCRIPT} | sh"`,
        ollama_test_command: "wsl.exe ollama run qwen3:0.6b",
      },
    },
    installed_models: [
      { model_name: "qwen3", model_tag: "0.6b", size_gb: 0.5, runtime: "ollama" },
      { model_name: "qwen3", model_tag: "latest", size_gb: 5.2, runtime: "ollama" },
      { model_name: "hermes3", model_tag: "8b", size_gb: 4.7, runtime: "ollama" },
    ],
    raw_scan: {
      gpu_probe: {
        name: "NVIDIA GeForce RTX 3090",
        vendor: "NVIDIA",
        category: "high-end",
        vram_gb: 24,
        vram_confidence: "measured_nvidia_smi",
        source: "nvidia-smi",
        driver_version: "576.80",
        cuda_version: "12.9",
        rocm_version: null,
        memory_used_mb: 820,
        performance_state: "P2",
        rebar_status: "enabled",
        temperature_c: 48,
        utilization_percent: 12,
        power_draw_w: 72,
        power_limit_w: 350,
        pcie_link_width_current: 16,
        pcie_link_width_max: 16,
        pcie_link_gen_current: 4,
        pcie_link_gen_max: 4,
      },
      memory_probe: {
        total_gb: 64,
        module_count: 2,
        memory_type: "DDR5",
        configured_clock_mhz: 6000,
        speed_mhz: 6000,
        channel_mode: "multiple_modules_detected",
        confidence: "module_layout_only",
        source: "demo",
        modules: ["A2", "B2"].map((slot) => ({
          capacity_gb: 32,
          memory_type: "DDR5",
          speed_mhz: 6000,
          configured_clock_mhz: 6000,
          manufacturer: "Demo",
          part_number: "DDR5-6000",
          slot,
        })),
      },
      motherboard_probe: {
        manufacturer: "MSI",
        product: "MPG X870E CARBON WIFI",
        version: "1.0",
        bios_version: "1A20",
        max_memory_gb: 256,
        memory_slots: 4,
        source: "demo",
      },
    },
  };
}

const recommendation = (name, params, kind, use_case, reason, ollama) => ({ name, params, kind, use_case, reason, ollama });

export function demoCompatibility() {
  return {
    compatibility: {
      score: 96,
      catalog_version: "demo-modeles-2026-06-22",
      upgrade_catalog_version: "demo-upgrades-2026-06-30",
      catalog_count: 31,
      summary: "Machine excellente pour IA locale: 24 Go VRAM ouvrent Qwen, Hermes, gros contextes et multi-modèles.",
      upgrades: [],
      blocked_next: [{ name: "Llama 4 Maverick", params: "109B MoE", kind: "text", vram_q4: 65, reason: "Trop lourd sans grosse VRAM" }],
      model_recommendations: [
        recommendation("Qwen3 test léger", "0.6B", "text", "test rapide Ollama", "Premier test fiable", "qwen3:0.6b"),
        recommendation("Hermes 3", "8B", "text", "Sarvolen, Obsidian, décisions", "Assistant polyvalent rapide sur cette VRAM", "hermes3:8b"),
        recommendation("Qwen 3", "14B", "text", "Code et raisonnement", "Confortable en Q4 avec 24 Go de VRAM", "qwen3:14b"),
        recommendation("Qwen 3", "32B", "text", "Analyses longues", "Compatible en Q4 avec 24 Go de VRAM", "qwen3:32b"),
        recommendation("Flux Schnell", "Image", "image", "Génération d'images", "Matériel adapté, mais ce modèle n'est pas piloté comme un chat", ""),
        recommendation("Whisper Large v3", "Audio", "audio", "Transcription audio", "Matériel adapté, mais ce modèle n'est pas piloté comme un chat", ""),
      ],
    },
  };
}

export function demoCompatibilityForLegacyGpu() {
  const reply = demoCompatibility();
  const compatibility = reply.compatibility;
  compatibility.score = 54;
  compatibility.summary = "Machine encore utile pour les modèles 7B-14B quantifiés, avec limites de vitesse et de mémoire.";
  compatibility.blocked_next = [
    { name: "Qwen 3", params: "32B", kind: "text", vram_q4: 20, reason: "Demande plus de VRAM ou un offload RAM important" },
    ...compatibility.blocked_next,
  ];
  compatibility.upgrades = [
    {
      name: "RTX 3090 24 Go",
      label: "Gros LLM 24 Go",
      component: "gpu",
      reason: "24 Go de VRAM ouvrent les modèles 32B quantifiés sans offload.",
      price_range_eur: "650-950 occasion selon état",
      avoid: "Évitez les cartes d'occasion vendues sans test de charge ni preuve de fonctionnement.",
      effects: { vram_gb: 24 },
      guide_url: "/blog/rtx-3090-occasion-deal-ia-2026",
      cost_eur: { min: 650, max: 950 },
      requirements: { system_power_w: 750, gpu_power_w: 350, pcie_generation: 4, reference_case_clearance_mm: 313, reference_slots: 3 },
    },
    {
      name: "32 Go RAM",
      label: "RAM minimum confortable",
      component: "ram",
      reason: "32 Go de RAM évitent de saturer la mémoire pendant les tests locaux.",
      effects: { ram_gb: 32 },
    },
  ];
  return reply;
}

export function machineReplayScan(overrides = {}) {
  const base = demoScan();
  const given = isObject(overrides) ? overrides : {};
  const scan = { ...base, ...given };
  scan.installed_models = Array.isArray(given.installed_models) ? given.installed_models : [];
  const runtimes = { ...base.runtimes, ...(isObject(given.runtimes) ? given.runtimes : {}) };
  for (const key of ["ollama", "ollama_wsl", "wsl"]) {
    const override = isObject(given.runtimes) && isObject(given.runtimes[key]) ? given.runtimes[key] : {};
    runtimes[key] = { ...base.runtimes[key], ...override };
  }
  scan.runtimes = runtimes;
  const givenRaw = isObject(given.raw_scan) ? given.raw_scan : {};
  const raw = { ...base.raw_scan, ...givenRaw };
  for (const probe of ["gpu_probe", "memory_probe", "motherboard_probe"]) {
    raw[probe] = Object.prototype.hasOwnProperty.call(givenRaw, probe) ? { ...(givenRaw[probe] ?? {}) } : { ...base.raw_scan[probe] };
  }
  scan.raw_scan = raw;
  return scan;
}

export function machineReplayCompatibility(overrides = {}, catalog = []) {
  const base = demoCompatibility().compatibility;
  const given = isObject(overrides) ? overrides : {};
  const compatibility = { ...base, ...given };
  compatibility.model_recommendations = Array.isArray(catalog) && catalog.length > 0 ? catalog : base.model_recommendations;
  compatibility.blocked_next = Array.isArray(given.blocked_next) ? given.blocked_next : base.blocked_next;
  compatibility.upgrades = Array.isArray(given.upgrades) ? given.upgrades : [];
  return { compatibility };
}

export function demoMarkdown() {
  return "# Machine IA locale\n\n- Demo RTX 3090\n- Qwen3 / Hermes / Ollama\n";
}

const MINIMAL_SCAN = Object.freeze({ cpu_name: "Ryzen 9", gpu_name: "NVIDIA GeForce RTX 3090", ram_gb: 64, vram_gb: 24 });

export function demoBenchmark(model) {
  const engine = BENCHMARK_PROOF_ENGINE;
  const current = readScan();
  const scan = isObject(current) ? current : null;
  const result = {
    model,
    machine_key: scan?.machine_key || "demo-local",
    runtime: "native",
    prompt: engine.STANDARD_PROMPT,
    prompt_sha256: STANDARD_PROMPT_SHA256,
    elapsed_ms: 1200,
    total_duration_ms: 1200,
    eval_duration_ms: 1200,
    load_duration_ms: 120,
    output_chars: 180,
    estimated_tokens: 45,
    eval_count: 45,
    estimated_tokens_per_second: 37.5,
    prompt_eval_count: 30,
    prompt_eval_duration_ms: 150,
    prompt_tokens_per_second: 200,
    measurement_source: "ollama_api",
    success: true,
    timed_out: false,
    output_preview: "La VRAM stocke les poids du modèle et le contexte, ce qui évite les allers-retours lents avec la RAM.",
    error: null,
    execution_mode: "auto",
    runtime_model_size_bytes: 5200000000,
    runtime_vram_bytes: 5200000000,
    runtime_gpu_offload_percent: 100,
    runtime_processor: "gpu",
    runtime_evidence_source: "ollama_api_ps",
    created_at_ms: now(),
  };
  result.benchmark_protocol = engine.BENCHMARK_PROTOCOL_SCHEMA;
  result.benchmark_protocol_v2 = engine.buildBenchmarkProtocol({
    benchmark: result,
    prompt_sha256: STANDARD_PROMPT_SHA256,
    runtime: "native",
    ollama_version: "0.31.1-demo",
    release: { app_version: "0.1.2", build_id: "browser-demo", source_commit: "demo" },
  });
  // The machine as the scan and its doctor see it now, frozen on the result
  // as a measured one's is. The doctor reads what the composition hands the
  // machine context, so its snapshot is looked up in the feature table, which
  // the composition fills: a demo benchmark built before (a node test that
  // does not compose the page) carries none, nor one built without a scan.
  const doctorSnapshot = featureFunction("hardwareDoctorSnapshot");
  if (doctorSnapshot) {
    const environment = benchmarkEnvironmentSnapshot(result, result.benchmark_protocol_v2, scan, scan ? (doctorSnapshot() ?? null) : null);
    if (environment) result.performance_environment_v1 = environment;
  }
  result.bottleneck_explainer = engine.explainBottleneck({ benchmark: result, scan: scan ?? { ...MINIMAL_SCAN, raw_scan: {} } });
  result.proof_card_v1 = engine.buildProofCard({
    protocol: result.benchmark_protocol_v2,
    benchmark: result,
    scan: scan ?? { ...MINIMAL_SCAN, os_name: "Demo" },
    bottleneck: result.bottleneck_explainer,
  });
  return result;
}

export const DEMO_CHAT_ANSWER =
  "Ton PC peut faire tourner des modèles légers à moyens avec Ollama ; commence par qwen3:0.6b pour valider l'installation, puis monte vers un modèle plus lourd selon la RAM et la VRAM détectées.";

export function demoChat(model, prompt) {
  return {
    model,
    prompt,
    elapsed_ms: 980,
    total_duration_ms: 980,
    eval_duration_ms: 980,
    load_duration_ms: 40,
    output_chars: 220,
    estimated_tokens: 55,
    eval_count: 55,
    estimated_tokens_per_second: 56.1,
    prompt_eval_count: 42,
    prompt_eval_duration_ms: 120,
    prompt_tokens_per_second: 350,
    measurement_source: "ollama_api",
    success: true,
    timed_out: false,
    output_truncated: false,
    done_reason: "stop",
    output_preview: DEMO_CHAT_ANSWER,
    output_text: DEMO_CHAT_ANSWER,
    error: null,
    created_at_ms: now(),
  };
}

// The one saved diagnosis of the demo: the page's current values, else the
// demo fixtures.
export function demoSnapshot() {
  return {
    id: "snapshot-demo",
    saved_at_ms: now(),
    scan: readScan() ?? demoScan(),
    compatibility: readCompatibility() ?? demoCompatibility(),
    benchmark: readCurrentBenchmark() ?? demoBenchmark("qwen3:8b"),
  };
}

export function demoSync() {
  return {
    ok: true,
    machine: { id: 1, name: readScan()?.name || "Machine demo" },
    sarvolen_url: "/api/account/machines/1/sarvolen.md",
  };
}

export function demoShareReport() {
  return { ok: true, share_url: "/r/demo", absolute_url: `${MAKER_SITE_ORIGIN}/r/demo` };
}

export function demoFeedback() {
  return {
    ok: true,
    feedback: {
      id: 1,
      machine_id: accountLink().machineId ?? null,
      category: els.feedbackCategory?.value || "detection",
      status: "new",
    },
  };
}

const DEMO_PAIRING_CODE = "DEMO-2026";

export function demoPairing() {
  return {
    ok: true,
    code: DEMO_PAIRING_CODE,
    poll_token: "demo-poll-token",
    authorize_url: `/desktop/pair?code=${DEMO_PAIRING_CODE}`,
  };
}

export function demoClaim() {
  return { ok: true, status: "approved", desktop_token: "demo-desktop-token", account_url: "/compte" };
}

export function demoDesktopManifest() {
  return {
    ok: true,
    channel: "demo",
    current_version: "0.1.0",
    catalog_version: "demo",
    upgrade_catalog_version: "demo-upgrades-2026-06-30",
    content_signals_version: "content-signals-demo",
    download_url: `${MAKER_SITE_ORIGIN}/telecharger-scanner-ia-local`,
    release_feed_url: `${MAKER_SITE_ORIGIN}/static/downloads/local-tarvelo/release.json`,
    downloads_base_url: `${MAKER_SITE_ORIGIN}/static/downloads/local-tarvelo/`,
    features: { sync_machine: true, share_report: true, sarvolen_export: true, obsidian_vault_export: true, delete_machine: true },
  };
}

const signal = (key, label, count, pages) => ({ key, label, count, pages });

export function demoContentSignals() {
  return {
    ok: true,
    version: "content-signals-demo",
    updated_at: "2026-07-02",
    pages_scanned: 17,
    pages_with_signals: 16,
    signals: {
      models: [
        signal("qwen", "Qwen", 252, [{ path: "/blog/qwen3-local", title: "Qwen 3 en local" }]),
        signal("hermes", "Hermes / Nous Hermes", 88, [{ path: "/blog/hermes-3-local", title: "Hermes 3 en local" }]),
      ],
      hardware: [
        signal("rtx_3090", "RTX 3090 24 Go", 40, [{ path: "/blog/rtx-3090-occasion-deal-ia-2026", title: "RTX 3090 d'occasion pour l'IA" }]),
        signal("ram", "RAM / DDR5", 35, [{ path: "/blog/ram-ia-locale", title: "Combien de RAM pour l'IA locale" }]),
      ],
      runtimes: [signal("ollama", "Ollama", 120, [{ path: "/blog/installer-ollama", title: "Installer Ollama" }])],
    },
    top_pages: [
      { path: "/blog/qwen3-local", title: "Qwen 3 en local", signal_count: 5 },
      { path: "/blog/rtx-3090-occasion-deal-ia-2026", title: "RTX 3090 d'occasion pour l'IA", signal_count: 4 },
    ],
  };
}

export function demoDesktopUpdates() {
  return {
    ok: true,
    catalog_version: "demo",
    machine_count: 1,
    upgrade_catalog_version: "demo-upgrades-2026-06-30",
    catalog_count: 31,
    updates: [
      {
        machine_id: 1,
        name: "Demo RTX 3090",
        gpu_name: "RTX 3090",
        vram_gb: 24,
        ram_gb: 64,
        score: { score: 97 },
        new_models: [
          { name: "Qwen 3", params: "32B" },
          { name: "Hermes 3", params: "8B" },
        ],
        recommended_commands: [
          { model: "Qwen 3", params: "8B", ollama: "qwen3:8b" },
          { model: "Hermes 3", params: "8B", ollama: "nousresearch/hermes-2-theta-llama-3-8b:q4_k_m" },
        ],
        score_after_primary_upgrade: { score: 99 },
        unlocked_by_primary_upgrade: [{ name: "Qwen 3", params: "32B" }],
        primary_upgrade: { name: "SSD NVMe modèle local" },
        buying_guides: [{ title: "Exploiter une grosse VRAM", url: "/blog/exploiter-grosse-vram-ia-locale" }],
      },
    ],
  };
}
