// Knowledge table of GPU runtimes and drivers: which backend Ollama uses per
// vendor and family, which tiers are documented, and where the official
// drivers live. Reviewed by hand; `review_after` says when it goes stale.
const CHECKED_AT = "2026-07-11";

function source(publisher, label, url, scope) {
  return { publisher, label, url, checked_at: CHECKED_AT, scope };
}

export function runtimeDriverMatrix() {
  return {
    schema: "kelvanor.runtime_driver_matrix.v1",
    version: "2026-07-11.1",
    updated_at: "2026-07-11",
    review_after: "2026-08-11",
    policy: {
      unknown_is_not_failure: true,
      reported_api_is_not_runtime_proof: true,
      shared_memory_is_not_dedicated_vram: true,
      runtime_proof_source: "ollama_api_ps",
      driver_installation: {
        automatic_install_supported: false,
        explicit_user_consent_required: true,
        silent_elevation_forbidden: true,
        official_vendor_source_required: true,
        signature_or_hash_verification_required_before_future_automatic_install: true,
        rollback_plan_required_before_future_automatic_install: true,
      },
    },
    sources: {
      ollama_gpu: source("Ollama", "GPU support", "https://docs.ollama.com/gpu", "Backends GPU documentés par Ollama et matériels pris en charge."),
      nvidia_cuda_compat: source("NVIDIA", "CUDA minor version compatibility", "https://docs.nvidia.com/deploy/cuda-compatibility/", "Versions de pilote minimales par version CUDA."),
      nvidia_architecture_matrix: source("NVIDIA", "CUDA toolkit, driver and architecture matrix", "https://docs.nvidia.com/datacenter/tesla/drivers/support-matrix.html", "Architectures prises en charge par branche de pilote et toolkit CUDA."),
      nvidia_driver: source("NVIDIA", "Pilotes NVIDIA officiels", "https://www.nvidia.com/fr-fr/drivers/", "Téléchargement officiel des pilotes GeForce, RTX et Quadro."),
      amd_ollama: source("Ollama", "AMD GPU support in Ollama", "https://docs.ollama.com/gpu#amd-radeon", "Cartes AMD listées par Ollama pour ROCm."),
      amd_rocm_windows: source("AMD", "ROCm compatibility for Radeon and Ryzen on Windows", "https://rocm.docs.amd.com/projects/radeon-ryzen/en/latest/docs/compatibility.html", "Matériels Radeon et Ryzen couverts par ROCm sur Windows."),
      amd_driver: source("AMD", "Pilotes AMD officiels", "https://www.amd.com/fr/support/download/drivers.html", "Téléchargement officiel des pilotes Radeon et Ryzen."),
      intel_driver: source("Intel", "Intel Driver & Support Assistant", "https://www.intel.com/content/www/us/en/support/detect.html", "Outil officiel de détection et de mise à jour des pilotes Intel."),
      intel_oem_warning: source("Intel", "Avertissement pilotes graphiques OEM", "https://www.intel.com/content/www/us/en/support/articles/000056629/graphics.html", "Les pilotes personnalisés du constructeur du PC peuvent primer sur le pilote générique."),
      microsoft_wsl_gpu: source("Microsoft", "GPU accelerated ML training in WSL", "https://learn.microsoft.com/windows/wsl/tutorials/gpu-compute", "Accès GPU dans WSL par le pilote de l'hôte."),
      microsoft_wsl_install: source("Microsoft", "Installer WSL", "https://learn.microsoft.com/windows/wsl/install", "Installation officielle de WSL."),
    },
    backends: {
      cuda: {
        label: "CUDA",
        ollama_tier: "stable",
        reported_signal: "nvidia_smi_cuda_max",
        reported_signal_meaning: "Version CUDA maximale annoncée par le pilote, pas preuve d'un toolkit ni d'un modèle exécuté sur GPU.",
        sources: ["ollama_gpu", "nvidia_cuda_compat"],
      },
      rocm: {
        label: "ROCm/HIP",
        ollama_tier: "stable_on_listed_hardware",
        reported_signal: "rocm_version",
        reported_signal_meaning: "Runtime ROCm détecté, sans preuve qu'Ollama a déchargé le modèle sur le GPU.",
        sources: ["ollama_gpu", "amd_rocm_windows"],
      },
      vulkan: {
        label: "Vulkan",
        ollama_tier: "experimental",
        opt_in_environment: "OLLAMA_VULKAN=1",
        reported_signal: "vulkan_version",
        reported_signal_meaning: "Chargeur Vulkan détecté, sans preuve de compatibilité du modèle ni d'offload Ollama.",
        sources: ["ollama_gpu"],
      },
      metal: { label: "Metal", ollama_tier: "stable", reported_signal: null, sources: ["ollama_gpu"] },
      directml: {
        label: "DirectML",
        ollama_tier: "not_used_by_ollama",
        reported_signal: null,
        reported_signal_meaning: "API Windows possible pour d'autres moteurs ; ne doit pas être présentée comme backend Ollama.",
        sources: [],
      },
      cpu: { label: "CPU", ollama_tier: "stable", reported_signal: null, sources: ["ollama_gpu"] },
    },
    vendors: {
      nvidia: {
        label: "NVIDIA",
        official_driver_source_id: "nvidia_driver",
        default_backend: "cuda",
        ollama: {
          windows: { tier: "stable", minimum_driver_major: 531, minimum_compute_capability: 5 },
          linux: { tier: "stable", minimum_driver_major: 531, minimum_compute_capability: 5 },
          wsl: { tier: "stable", host_driver_required: true },
        },
        families: [
          {
            id: "pascal",
            label: "NVIDIA Pascal / GTX 10",
            match_contains: ["gtx 1050", "gtx 1060", "gtx 1070", "gtx 1080", "titan x (pascal)", "titan xp", "tesla p100", "tesla p40", "tesla p4"],
            support_tier: "legacy_supported",
            compute_capability: "6.x",
            cuda_toolkit_max: "12.x",
            last_driver_branch: "R580",
            note: "Pascal reste utilisable avec Ollama si le pilote est compatible, mais CUDA 13 ne doit pas être conseillé.",
            sources: ["nvidia_architecture_matrix"],
          },
          {
            id: "modern_cuda",
            label: "NVIDIA CUDA moderne",
            match_contains: ["rtx ", "quadro rtx", "tesla t4", "a100", "h100", "l4", "l40"],
            support_tier: "stable",
          },
        ],
      },
      amd: {
        label: "AMD",
        official_driver_source_id: "amd_driver",
        default_backend: "rocm",
        ollama: {
          linux: { tier: "stable_on_listed_hardware", rocm_major: 7 },
          windows: {
            tier: "stable_on_listed_hardware",
            stable_contains: ["rx 6950 xt", "rx 6900 xt", "rx 6800 xt", "rx 6800", "rx 7900", "rx 7800 xt", "rx 7700 xt", "rx 7600"],
          },
          vulkan_fallback: { tier: "experimental", opt_in_environment: "OLLAMA_VULKAN=1" },
        },
        families: [
          {
            id: "strix_halo",
            label: "Ryzen AI Max / Strix Halo",
            match_contains: ["ryzen ai max", "radeon 8060s", "radeon 8050s", "strix halo", "gfx1151"],
            memory_model: "unified",
            windows_ollama_tier: "experimental",
            windows_framework_rocm_tier: "supported_subset",
            linux_ollama_tier: "stable_on_listed_hardware",
            preferred_windows_backend: "vulkan",
            preferred_linux_backend: "rocm",
            note: "Le support ROCm Windows de frameworks ne vaut pas automatiquement support stable dans Ollama.",
            sources: ["amd_ollama", "amd_rocm_windows"],
          },
          {
            id: "radeon_discrete",
            label: "AMD Radeon dédiée",
            match_contains: ["radeon rx", "radeon pro", "radeon vii", "radeon instinct"],
            memory_model: "dedicated",
            sources: ["amd_ollama"],
          },
        ],
      },
      intel: {
        label: "Intel",
        official_driver_source_id: "intel_driver",
        oem_warning_source_id: "intel_oem_warning",
        default_backend: "vulkan",
        ollama: {
          windows: { tier: "experimental", backend: "vulkan", opt_in_environment: "OLLAMA_VULKAN=1" },
          linux: { tier: "experimental", backend: "vulkan", opt_in_environment: "OLLAMA_VULKAN=1" },
        },
        families: [
          { id: "arc", label: "Intel Arc", match_contains: ["intel arc", "arc a", "arc b"], support_tier: "experimental" },
          { id: "intel_integrated", label: "Intel intégré", match_contains: ["intel uhd", "intel iris", "intel graphics"], support_tier: "experimental" },
        ],
      },
      apple: { label: "Apple", official_driver_source_id: null, default_backend: "metal", ollama: { macos: { tier: "stable" } }, families: [] },
      cpu: {
        label: "CPU",
        official_driver_source_id: null,
        default_backend: "cpu",
        ollama: { windows: { tier: "stable" }, linux: { tier: "stable" }, macos: { tier: "stable" } },
        families: [],
      },
    },
  };
}

// Deep-freezes the table so no page code can edit shared knowledge.
export function deepFreeze(value) {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze(value[key]);
  }
  return value;
}
