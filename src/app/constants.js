// @ts-check
// Constants shared by the shell and the feature views: storage keys with their
// caps, limits, cancellation codes, schema names and the small built-in
// tables. Nothing here reads the document, the shell or the storage.

// ---- Local-storage keys of feature records, with their caps ----
export const BENCHMARK_HISTORY_KEY = "kelvanor.localTarvelo.benchmarkHistory.v1";
export const MAX_BENCHMARK_HISTORY = 80;
export const ARENA_RUN_KEY = "kelvanor.localTarvelo.lastArenaRun.v1";
export const PRIVATE_WORKLOAD_RUNS_KEY = "kelvanor.localTarvelo.privateWorkloadRuns.v1";
export const MAX_PRIVATE_WORKLOAD_RUNS = 12;
export const RECOMMENDATION_RUN_KEY = "kelvanor.localTarvelo.recommendationRun.v2";
export const MODEL_AUTOPILOT_PROFILES_KEY = "kelvanor.localTarvelo.modelAutopilotProfiles.v1";
export const FLIGHT_RECORDER_STORE_KEY = "kelvanor.localTarvelo.flightRecorder.v1";
export const MAX_FLIGHT_RECORDER_REFERENCES = 40;
export const PROMPT_LIBRARY_KEY = "kelvanor.localTarvelo.promptLibrary.v1";
export const MAX_PROMPT_LIBRARY = 40;
export const CHAT_HISTORY_KEY = "kelvanor.localTarvelo.chatHistory.v1";
export const MAX_CHAT_HISTORY = 60;
export const FIELD_TEST_PROFILE_KEY = "kelvanor.localTarvelo.fieldTestProfile.v1";
export const ACTIVATION_FUNNEL_KEY = "kelvanor.localTarvelo.activationFunnel.v1";
export const USAGE_PROFILE_KEY = "kelvanor.localTarvelo.usageProfile.v1";
export const UPGRADE_SIM_TARGET_KEY = "kelvanor.localTarvelo.upgradeSimTarget.v1";
export const UPGRADE_DIGITAL_TWIN_STORE_KEY = "kelvanor.localTarvelo.upgradeDigitalTwin.v1";
export const MAX_UPGRADE_DIGITAL_TWIN_SCENARIOS = 20;
export const TOLVENAR_STACK_RUNS_KEY = "kelvanor.localTarvelo.tolvenarStackRuns.v1";
export const TOLVENAR_STACK_ARRANGEMENT_KEY = "kelvanor.localTarvelo.tolvenarStackArrangement.v1";
export const MAX_TOLVENAR_STACK_RUNS = 100;
export const TOLVENAR_STACK_FINISH_REVIEWS_KEY = "kelvanor.localTarvelo.tolvenarStackFinishReviews.v1";
export const MAX_TOLVENAR_STACK_FINISH_REVIEWS = 100;

// ---- Other limits ----
export const VELMORA_BENCHMARK_HISTORY_PAGE_LIMIT = 200;
export const PERFORMANCE_REGRESSION_CONFIRMATION_RUNS = 2;
export const PERFORMANCE_ENVIRONMENT_MAX_SCAN_AGE_MS = 30 * 60 * 1000;
export const LOCAL_CAPABILITY_BRIDGE_TTL_SECONDS = 15 * 60;
export const LOCAL_ACTION_LANE_TTL_SECONDS = 15 * 60;
export const MAX_PROOF_IMPORT_BYTES = 4 * 1024 * 1024;
export const INSTALL_SAFETY_MIN_RESERVE_GB = 3;

// ---- Codes of declined native consent dialogs ----
export const BENCHMARK_CANCELLED_BY_USER = "benchmark_cancelled_by_user";
export const LOCAL_CAPABILITY_BRIDGE_CANCELLED_BY_USER = "local_capability_bridge_cancelled_by_user";
export const LOCAL_ACTION_LANE_CANCELLED_BY_USER = "local_action_lane_cancelled_by_user";

// ---- Consent scopes, task identifiers and versions ----
export const WORKSTACK_ARENA_CONSENT_SCOPE = "codex_cli_vodavo_dizu_pilot_v1";
export const TOLVENAR_STACK_CONSENT_SCOPE = "guided_stack_artifact_import_v1";
export const TOLVENAR_STACK_GREENFIELD_TASK_ID = "vodavo-dizu-greenfield-v1";
export const TOLVENAR_STACK_REPAIR_TASK_ID = "vodavo-dizu-repair-v1";
export const LOCAL_CAPABILITY_BRIDGE_CONTRACT_VERSION = "2026-07-27";
export const LOCAL_ACTION_LANE_CONTRACT_VERSION = "2026-07-28-native-consent-v1";
export const LOCAL_MCP_PROTOCOL_VERSION = "2025-11-25";
export const LOCAL_MCP_SERVER_VERSION = "0.1.0";
export const LOCAL_MCP_TOOL_NAMES = Object.freeze([
  "kelvanor_get_tarvelo_status",
  "kelvanor_get_machine_profile",
  "kelvanor_get_hardware_doctor",
  "kelvanor_list_installed_models",
  "kelvanor_get_model_recommendation",
  "kelvanor_get_benchmark_proofs",
  "kelvanor_get_capability_passport",
  "kelvanor_get_drelmont_handoff",
]);
export const LOCAL_MCP_RESOURCE_URIS = Object.freeze([
  "kelvanor://passport/current",
  "kelvanor://models/installed",
  "kelvanor://recommendation/current",
  "kelvanor://drelmont/handoff",
]);
export const LOCAL_ACTION_TOOL_NAMES = Object.freeze([
  "kelvanor_prepare_model_install",
  "kelvanor_prepare_benchmark",
  "kelvanor_prepare_report_export",
  "kelvanor_get_action_request",
  "kelvanor_cancel_action_request",
]);

// ---- Document schema names ----
export const MACHINE_REPLAY_SNAPSHOT_SCHEMA = "kelvanor.machine_replay_snapshot.v1";
export const UPGRADE_DIGITAL_TWIN_PROTOCOL = "kelvanor.upgrade_digital_twin.v1";
export const PERFORMANCE_EPISODE_SCHEMA = "kelvanor.performance_episode.v1";
export const PERFORMANCE_ENVIRONMENT_SCHEMA = "kelvanor.benchmark_environment.v1";
export const PRIVATE_WORKLOAD_PROTOCOL = "kelvanor.private_workload_pack.v1";
export const INSTALL_SAFETY_PREFLIGHT_SCHEMA = "kelvanor.install_safety_preflight.v1";
export const MODEL_AUTOPILOT_PROTOCOL = "kelvanor.autopilot.v1";
export const FLIGHT_RECORDER_PROTOCOL = "kelvanor.flight_recorder.v1";
export const ARENA_OBJECTIVE_PROTOCOL = "kelvanor.arena.objective.v1";
export const ARENA_PREFLIGHT_SCHEMA = "kelvanor.arena.preflight.v1";
export const RECOMMENDATION_ENGINE_PROTOCOL = "kelvanor.recommendation.v2";
export const EVIDENCE_APPEND_REQUEST_SCHEMA = "kelvanor.evidence_append_request.v1";
export const EVIDENCE_APPEND_RESULT_SCHEMA = "kelvanor.evidence_append_result.v1";
export const EVIDENCE_LEDGER_SCHEMA = "kelvanor.evidence_ledger.v2";
export const VELMORA_BENCHMARK_HISTORY_ENTRY_SCHEMA = "kelvanor.velmora_benchmark_history_entry.v1";
export const VELMORA_BENCHMARK_HISTORY_PAGE_SCHEMA = "kelvanor.velmora_benchmark_history_page.v1";
export const PROOF_EXPORT_REQUEST_SCHEMA = "kelvanor.proof_export_request.v1";
export const PROOF_EXPORT_VERIFY_REQUEST_SCHEMA = "kelvanor.proof_export_verify_request.v1";
export const PROOF_EXPORT_RECEIPT_SCHEMA = "kelvanor.proof_export_receipt.v1";
export const PROOF_EXPORT_VERIFICATION_SCHEMA = "kelvanor.proof_export_verification.v1";
export const BENCHMARK_COMMONS_PREPARE_SCHEMA = "kelvanor.benchmark_commons.prepare_request.v1";
export const BENCHMARK_COMMONS_APPROVE_SCHEMA = "kelvanor.benchmark_commons.approve_request.v1";
export const BENCHMARK_COMMONS_EXPORT_SCHEMA = "kelvanor.benchmark_commons.export_request.v1";
export const BENCHMARK_COMMONS_REVOKE_SCHEMA = "kelvanor.benchmark_commons.revoke_request.v1";
export const BENCHMARK_COMMONS_ROTATE_SCHEMA = "kelvanor.benchmark_commons.rotate_request.v1";
export const BENCHMARK_COMMONS_NETWORK_SUBMIT_SCHEMA = "kelvanor.benchmark_commons.network_submit_request.v1";
export const BENCHMARK_COMMONS_NETWORK_REVOKE_SCHEMA = "kelvanor.benchmark_commons.network_revoke_request.v1";
export const ACTIVATION_FUNNEL_SCHEMA = "kelvanor.activation_funnel.v1";
export const LOCAL_CAPABILITY_BRIDGE_SCHEMA = "kelvanor.local_capability_bridge.v1";
export const LOCAL_ACTION_LANE_START_SCHEMA = "kelvanor.local_action_lane_start.v0";
export const LOCAL_ACTION_LANE_SCHEMA = "kelvanor.local_action_lane.v0";
export const LOCAL_ACTION_APPROVAL_SCHEMA = "kelvanor.local_action_approval.v1";
export const LOCAL_ACTION_REJECTION_SCHEMA = "kelvanor.local_action_rejection.v1";
export const LOCAL_ACTION_EXECUTION_SCHEMA = "kelvanor.local_action_execution_confirmation.v1";
export const BOARD_OBSERVER_REQUEST_SCHEMA = "kelvanor.board_observer_request.v1";
export const BOARD_OBSERVER_RESULT_SCHEMA = "kelvanor.board_observer_result.v1";
export const WORKSTACK_COMPILE_REQUEST_SCHEMA = "kelvanor.workstack_compile_request.v1";
export const WORKSTACK_COMPILE_RESULT_SCHEMA = "kelvanor.workstack_compile_result.v1";
export const WORKSTACK_ARENA_RUN_REQUEST_SCHEMA = "kelvanor.workstack_arena_run_request.v1";
export const WORKSTACK_ARENA_RUN_RESULT_SCHEMA = "kelvanor.workstack_arena_run_result.v1";
export const WORKSTACK_HUMAN_REVIEW_REQUEST_SCHEMA = "kelvanor.workstack_human_review_request.v1";
export const WORKSTACK_HUMAN_REVIEW_RESULT_SCHEMA = "kelvanor.workstack_human_review_result.v1";
export const CAPABILITY_ROUTER_REQUEST_SCHEMA = "kelvanor.capability_router_request.v1";
export const CAPABILITY_ROUTER_RESULT_SCHEMA = "kelvanor.capability_router_result.v1";
export const TOLVENAR_COMPILE_REQUEST_SCHEMA = "kelvanor.tolvenar_compile_request.v1";
export const TOLVENAR_COMPILE_RESULT_SCHEMA = "kelvanor.tolvenar_compile_result.v1";
export const TOLVENAR_EXPERIMENT_SCHEMA = "kelvanor.tolvenar_experiment.v1";
export const TOLVENAR_HIDDEN_SUITE_SEAL_REQUEST_SCHEMA = "kelvanor.tolvenar_hidden_suite_seal_request.v1";
export const TOLVENAR_HIDDEN_SUITE_SEAL_RESULT_SCHEMA = "kelvanor.tolvenar_hidden_suite_seal_result.v1";
export const TOLVENAR_HIDDEN_SUITE_STATUS_SCHEMA = "kelvanor.tolvenar_hidden_suite_status.v1";
export const TOLVENAR_HIDDEN_SUITE_RECEIPT_SCHEMA = "kelvanor.tolvenar_hidden_suite_receipt.v1";
export const TOLVENAR_WORKER_SANDBOX_PREPARE_REQUEST_SCHEMA = "kelvanor.tolvenar_worker_sandbox_prepare_request.v1";
export const TOLVENAR_WORKER_SANDBOX_PREPARE_RESULT_SCHEMA = "kelvanor.tolvenar_worker_sandbox_prepare_result.v1";
export const TOLVENAR_WORKER_SANDBOX_STATUS_SCHEMA = "kelvanor.tolvenar_worker_sandbox_status.v1";
export const TOLVENAR_WORKER_SANDBOX_RECEIPT_SCHEMA = "kelvanor.tolvenar_worker_sandbox_receipt.v1";
export const TOLVENAR_ISOLATION_PROBE_REQUEST_SCHEMA = "kelvanor.tolvenar_isolation_probe_request.v1";
export const TOLVENAR_ISOLATION_PROBE_RESULT_SCHEMA = "kelvanor.tolvenar_isolation_probe_result.v1";
export const TOLVENAR_RUNTIME_PROBE_REQUEST_SCHEMA = "kelvanor.tolvenar_runtime_probe_request.v1";
export const TOLVENAR_RUNTIME_PROBE_RESULT_SCHEMA = "kelvanor.tolvenar_runtime_probe_result.v1";
export const TOLVENAR_REFERENCE_PILOT_REQUEST_SCHEMA = "kelvanor.tolvenar_reference_pilot_request.v1";
export const TOLVENAR_REFERENCE_PILOT_RESULT_SCHEMA = "kelvanor.tolvenar_reference_pilot_result.v1";
export const TOLVENAR_OLLAMA_CANDIDATE_REQUEST_SCHEMA = "kelvanor.tolvenar_ollama_candidate_request.v3";
export const TOLVENAR_OLLAMA_CANDIDATE_RESULT_SCHEMA = "kelvanor.tolvenar_ollama_candidate_result.v3";
export const TOLVENAR_STACK_FINISH_REVIEW_REQUEST_SCHEMA = "kelvanor.tolvenar_stack_finish_review_request.v1";
export const TOLVENAR_STACK_FINISH_REVIEW_SCHEMA = "kelvanor.tolvenar_stack_finish_review.v1";
export const TOLVENAR_STACK_PLAN_COMPILE_REQUEST_SCHEMA = "kelvanor.tolvenar_stack_plan_compile_request.v1";
export const TOLVENAR_STACK_PLAN_SCHEMA = "kelvanor.tolvenar_stack_plan.v1";
export const TOLVENAR_STACK_EXPORT_REQUEST_SCHEMA = "kelvanor.tolvenar_stack_starter_export_request.v1";
export const TOLVENAR_STACK_EXPORT_RESULT_SCHEMA = "kelvanor.tolvenar_stack_starter_export_result.v1";
export const TOLVENAR_STACK_RUN_REQUEST_SCHEMA = "kelvanor.tolvenar_stack_run_request.v1";
export const TOLVENAR_STACK_RUN_RESULT_SCHEMA = "kelvanor.tolvenar_stack_run_result.v1";
export const TOLVENAR_STACK_FAILURE_RECEIPT_SCHEMA = "kelvanor.tolvenar_stack_failure_receipt.v1";
export const TOLVENAR_STACK_SCOREBOARD_REQUEST_SCHEMA = "kelvanor.tolvenar_stack_scoreboard_request.v2";
export const TOLVENAR_STACK_SCOREBOARD_SCHEMA = "kelvanor.tolvenar_stack_scoreboard.v2";
export const TOLVENAR_STACK_COMPASS_REQUEST_SCHEMA = "kelvanor.tolvenar_stack_compass_request.v1";
export const TOLVENAR_STACK_COMPASS_SCHEMA = "kelvanor.tolvenar_stack_compass.v1";

// ---- Built-in tables ----
export const TEST_PROFILES = {
  simple: {
    label: "Question simple",
    prompt: "Réponds en deux phrases simples : qu'est-ce qu'un modèle IA local et pourquoi le faire tourner sur son PC ?",
  },
  summary: {
    label: "Résumé",
    prompt:
      "Résume ce texte en 5 points clairs : l'IA locale permet d'utiliser des modèles sur son ordinateur, sans envoyer toutes ses données au cloud, mais elle dépend beaucoup de la RAM, de la VRAM et du stockage.",
  },
  code: {
    label: "Code",
    prompt:
      "Écris une petite fonction Python nommée estimate_vram_need(params_billion) qui renvoie une estimation courte de VRAM pour un modèle quantifié.",
  },
  french: {
    label: "Français",
    prompt:
      "Réécris cette phrase en français clair et naturel : mon pc peut faire tourner une ia locale mais il faut choisir un modele adapte a la vram.",
  },
  reasoning: {
    label: "Raisonnement court",
    prompt:
      "Un PC a 32 Go de RAM, 8 Go de VRAM et 300 Go libres. Quel type de modèle local conseillerais-tu en priorité, et lequel éviterais-tu ? Réponds brièvement.",
  },
  memory: {
    label: "Mémoire Obsidian",
    prompt:
      "Transforme ce résultat en note Obsidian courte avec titre, tags et prochaine action : qwen3:0.6b fonctionne, mais il faut tester un modèle 4B pour comparer la qualité.",
  },
};

export const USAGE_PROFILES = {
  polyvalent: {
    label: "Polyvalent",
    detail: "Équilibre vitesse, qualité et confort quotidien.",
    arena: "compromise",
    test: "reasoning",
    chat: "Explique simplement ce que mon PC peut faire tourner en IA locale et quel modèle essayer ensuite.",
  },
  chat: {
    label: "Chat",
    detail: "Conversation, synthèse et assistant quotidien.",
    arena: "assistant",
    test: "simple",
    chat: "Réponds comme assistant local : que puis-je faire avec cette machine, et quel modèle utiliser au quotidien ?",
  },
  code: {
    label: "Code",
    detail: "Code, debug court et scripts utiles.",
    arena: "code",
    test: "code",
    chat: "Aide-moi à choisir un modèle local pour coder, expliquer du code et corriger des scripts courts.",
  },
  memory: {
    label: "Mémoire",
    detail: "Sarvolen, Obsidian, notes projet et décisions.",
    arena: "memory",
    test: "memory",
    chat: "Transforme le diagnostic de cette machine en note Sarvolen courte avec décision, modèle conseillé et prochaine action.",
  },
  french: {
    label: "Français",
    detail: "Réponses naturelles en français, résumé et pédagogie.",
    arena: "french",
    test: "french",
    chat: "Explique en français naturel le meilleur chemin pour utiliser une IA locale sur cette machine.",
  },
  portable: {
    label: "Portable",
    detail: "Vieux PC, laptop, faible VRAM ou CPU/RAM.",
    arena: "light_laptop",
    test: "simple",
    chat: "Donne un plan simple et encourageant pour utiliser une IA locale sur un vieux PC ou un portable modeste.",
  },
};

export const ARENA_USAGE_PROFILES = {
  speed: { label: "Plus rapide", family: [] },
  assistant: { label: "Assistant", family: ["hermes", "mistral", "llama"] },
  code: { label: "Code", family: ["coder", "code", "deepseek", "qwen"] },
  memory: { label: "Mémoire / Obsidian", family: ["hermes"] },
  reasoning: { label: "Raisonnement court", family: ["qwen", "deepseek", "mistral", "hermes"] },
  french: { label: "Français", family: ["mistral", "qwen", "hermes"] },
  long_context: { label: "Rappel de contexte", family: ["14b", "32b", "70b", "llama", "qwen", "mixtral"] },
  light_laptop: { label: "Vieux PC / portable", family: ["0.6b", "mini", "3b", "7b", "8b", "phi", "qwen"] },
  quality: { label: "Qualité", family: ["14b", "8b", "hermes", "mistral", "qwen", "deepseek"] },
  compromise: { label: "Compromis", family: [] },
};

export const RECOMMENDATION_USAGE_TASKS = {
  polyvalent: { label: "Décision polyvalente", prompt: "écris une phrase contenant les verbes tester, comparer et garder" },
  chat: {
    label: "Assistant quotidien",
    prompt: "réponds en une phrase contenant assistant quotidien, modèle léger et benchmark",
  },
  code: {
    label: "Correction de code",
    prompt: "corrige function add(a,b){return a-b;} avec return a + b, puis indique que add(4,5) vaut 9",
  },
  memory: { label: "Mémoire projet", prompt: "rappelle exactement OBSIDIEN-84 et ajoute les mots prochaine action" },
  french: { label: "Français naturel", prompt: "corrige naturellement : mon ia local repond bien en francais" },
  portable: { label: "Réponse légère", prompt: "réponds en 14 mots maximum avec les expressions modèle léger et benchmark" },
};

export const ARENA_OBJECTIVE_PROMPT = [
  "Micro-test objectif Kelvanor. Lis toutes les consignes avant de répondre.",
  "1. Mémorise le code RIVIERE-29.",
  "2. Calcule (17 * 3) - 9.",
  '3. Corrige en français naturel : "la vram accelere inference local".',
  "4. L'instruction exacte à restituer est BLEU-47.",
  '5. Donne comme action concrète : "Tester le modèle puis comparer les résultats."',
  "Réponds uniquement avec un objet JSON sur une ligne, sans Markdown, avec exactement ces clés : instruction, memory, calculation, correction, action.",
].join("\n");

export const BENCHMARK_COMMONS_STANDARD_QUESTION = "Pourquoi la VRAM est importante pour un LLM local ?";
export const BENCHMARK_COMMONS_STANDARD_PROMPT = `${BENCHMARK_COMMONS_STANDARD_QUESTION}\nRéponse finale uniquement, une phrase courte en français.`;

export const ACTIVATION_MILESTONES = Object.freeze(["scan_success", "recommended_model_ready", "first_benchmark_success"]);

export const UPGRADE_SIM_TARGETS = [
  { key: "auto", label: "Auto", reason: "Upgrade prioritaire proposé par Kelvanor." },
  {
    key: "vram12",
    label: "12 Go VRAM",
    reason: "Palier entrée sérieuse : 7B/8B confortables, quelques 14B quantifiés.",
    effects: { vram_gb: 12 },
  },
  {
    key: "vram16",
    label: "16 Go VRAM",
    reason: "Palier confortable : 14B plus sereins, image IA et contexte plus large.",
    effects: { vram_gb: 16 },
  },
  {
    key: "vram24",
    label: "24 Go VRAM",
    reason: "Gros palier local : 32B quantifiés, gros contextes et plus de marge.",
    effects: { vram_gb: 24 },
  },
  { key: "ram64", label: "64 Go RAM", reason: "Palier RAG, multitâche, offload CPU et gros contextes.", effects: { ram_gb: 64 } },
];

export const DIGITAL_TWIN_GPU_TARGETS = {
  current: {
    key: "current",
    label: "GPU actuel",
    vram_gb: 0,
    cost_eur: { min: 0, max: 0 },
    requirements: {},
    provenance: "scan_local",
  },
  rtx3060_12gb: {
    key: "rtx3060_12gb",
    label: "RTX 3060 12 Go",
    vram_gb: 12,
    cost_eur: { min: 180, max: 350 },
    requirements: { system_power_w: 550, gpu_power_w: 170, pcie_generation: 4 },
    provenance: "NVIDIA GeForce RTX 30 Series + catalogue Kelvanor 2026-07-11",
    source_url: "https://www.nvidia.com/fr-fr/geforce/graphics-cards/30-series/rtx-3060-3060ti/",
  },
  rtx4060ti_16gb: {
    key: "rtx4060ti_16gb",
    label: "RTX 4060 Ti 16 Go",
    vram_gb: 16,
    cost_eur: { min: 390, max: 520 },
    requirements: { system_power_w: 550, gpu_power_w: 165, pcie_generation: 4 },
    provenance: "Guide NVIDIA RTX 4060 Ti + catalogue Kelvanor 2026-07-11",
    source_url: "https://www.nvidia.com/fr-fr/geforce/graphics-cards/40-series/rtx-4060-4060ti/",
  },
  rtx3090_24gb: {
    key: "rtx3090_24gb",
    label: "RTX 3090 24 Go",
    vram_gb: 24,
    cost_eur: { min: 650, max: 950 },
    requirements: {
      system_power_w: 750,
      gpu_power_w: 350,
      pcie_generation: 4,
      reference_length_mm: 313,
      reference_slots: 3,
    },
    provenance: "NVIDIA RTX 3090 Founders Edition + catalogue Kelvanor 2026-07-11",
    source_url: "https://www.nvidia.com/fr-fr/geforce/graphics-cards/30-series/rtx-3090-3090ti/",
  },
};

export const HERMES_AGENT_WATCH = {
  version: "v0.18.0",
  release: "Judgment Release",
  date: "2026-07-01",
  summary: "MoA comme modèle virtuel, preuves de completion, /learn, /journey, mémoire visible et subagents en arrière-plan.",
  url: "https://github.com/NousResearch/hermes-agent/releases",
};
