// @ts-check
// The hand-off profile for Drelmont, the maker's strategy application: what
// this PC offers as local models, with the rules of what each side may do.
// Pure: the live page hands in what it reads (drelmont-view.js).

import { installedModelLabel } from "./passport-document.js";
import { isObject, list, textOf } from "../shell/values.js";
import { confidenceLabel } from "../shell/confidence-text.js";

export const DRELMONT_FILE = "kelvanor-drelmont-profile.json";
const IMPORT_LABEL = "Modèles locaux disponibles via Kelvanor";
const CONTRACT_VERSION = "2026-07-04";

const rec = (value) => (isObject(value) ? value : {});
const positive = (value) => (typeof value === "number" && Number.isFinite(value) && value !== 0 ? value : null);

const STATUSES = {
  scan_required: ["scan requis", "Scanner la machine avec Kelvanor avant d'ouvrir le mode local dans Drelmont."],
  ollama_required: ["Ollama requis", "Installer Ollama Windows ou préparer Ollama dans WSL, puis relancer le scan."],
  model_required: ["modèle requis", "Installer un modèle local conseillé, par exemple qwen3:0.6b pour valider le flux."],
  benchmark_recommended: ["prêt à tester", "Lancer un benchmark Kelvanor pour indiquer à Drelmont quel modèle local est le plus fiable."],
  ready: [
    "profil prêt",
    "Drelmont peut consommer ce profil local pour proposer un mode Local Varnic, puis valider par backtest côté Drelmont.",
  ],
};

function statusOf({ scan, ollamaUsable, benchmark }) {
  if (!scan) return "scan_required";
  if (!ollamaUsable) return "ollama_required";
  if (!list(scan.installed_models).length) return "model_required";
  if (!(isObject(benchmark) && benchmark.success === true)) return "benchmark_recommended";
  return "ready";
}

function gpuReadiness(scan) {
  if (textOf(scan.gpu_name)) return "gpu_detected";
  if (scan.vram_gb === null || scan.vram_gb === undefined) return "gpu_unknown";
  if (scan.vram_gb === 0) return "cpu_only_reported";
  return "gpu_detected_without_name";
}

function machineOf(scan) {
  const item = rec(scan);
  return {
    name: textOf(item.name),
    machine_key: textOf(item.machine_key),
    os: [textOf(item.os_name), textOf(item.os_version)].filter(Boolean).join(" "),
    cpu: textOf(item.cpu_name),
    cpu_cores: positive(item.cpu_cores),
    ram_gb: positive(item.ram_gb),
    gpu: textOf(item.gpu_name),
    gpu_vendor: textOf(item.gpu_vendor),
    vram_gb: positive(item.vram_gb),
    storage_free_gb: positive(item.storage_free_gb),
    gpu_readiness: gpuReadiness(item),
  };
}

function driverOf(doctor) {
  const driver = rec(doctor).runtime?.driver_intelligence;
  if (!isObject(driver)) return null;
  return {
    schema: driver.schema,
    matrix_version: driver.matrix_version,
    vendor: driver.vendor,
    family: driver.family,
    backend: driver.backend,
    driver_status: rec(driver.driver).status,
    api_signal: driver.api_signal,
    actual_execution: driver.actual_execution,
    verdict: driver.verdict,
    read_only: true,
  };
}

function bestModels(winners, profileScore) {
  const won = rec(winners);
  const scored = (entry, profile) => {
    if (!isObject(entry)) return null;
    return {
      model: textOf(entry.model),
      score: positive(profileScore(entry, profile)),
      tokens_per_second: positive(entry.estimated_tokens_per_second),
    };
  };
  return {
    fastest: isObject(won.fastest)
      ? { model: textOf(won.fastest.model), tokens_per_second: positive(won.fastest.estimated_tokens_per_second), elapsed_ms: positive(won.fastest.elapsed_ms) }
      : null,
    assistant: scored(won.assistant, "assistant"),
    compromise: scored(won.compromise, "compromise"),
  };
}

function arenaProofOf(run) {
  if (!isObject(run)) return null;
  const protocol = textOf(run.protocol) || "legacy_estimate";
  const results = list(run.results).filter(isObject);
  return {
    protocol,
    objective: protocol === "kelvanor.arena.objective.v1",
    model_count: results.length,
    results: results.map((result) => {
      const proof = isObject(result.arena_objective) ? result.arena_objective : null;
      return {
        model: textOf(result.model),
        success: result.success === true,
        objective_score: typeof proof?.score === "number" ? proof.score : null,
        objective_checks: proof ? `${Number(proof.passed_count) || 0}/${Number(proof.total_count) || 0}` : null,
        tokens_per_second: positive(result.estimated_tokens_per_second),
      };
    }),
  };
}

function recommendationOf(snapshot) {
  if (!isObject(snapshot)) return null;
  const { protocol, profile, profile_label, verdict, confidence, winner, candidate_refs, results } = snapshot;
  return { protocol, profile, profile_label, verdict, confidence, winner, candidate_refs, results };
}

// `src`: now, scan, siteOrigin, ollamaUsable, runtime ("native" or "wsl"),
// runtimeLabel, preferredRef, arenaRun, winners, profileScore(entry,
// profile), candidates (rows already described), recommendation, autopilot,
// flightRecorder, twin, passportSummary, bridge, doctor, benchmark (the
// test model's latest success) and decision (its measured decision).
export function drelmontReadinessProfile(src) {
  const scan = isObject(src.scan) ? src.scan : null;
  const benchmark = isObject(src.benchmark) && src.benchmark.success === true ? src.benchmark : null;
  const status = statusOf({ scan, ollamaUsable: src.ollamaUsable, benchmark });
  const [label, next] = STATUSES[status];
  const prefix = src.runtime === "wsl" ? "wsl.exe ollama" : "ollama";
  const won = rec(src.winners);
  const recommendation = recommendationOf(src.recommendation);
  const roleModel = (role) => textOf(rec(won[role]).model);
  const driver = driverOf(src.doctor);
  const decision = benchmark && isObject(src.decision) ? src.decision : null;
  const autopilot = isObject(src.autopilot) ? src.autopilot : null;
  return {
    schema: "kelvanor.drelmont_readiness.v1",
    contract_version: CONTRACT_VERSION,
    generated_at: new Date(src.now).toISOString(),
    status,
    label,
    next_action: next,
    import_file: DRELMONT_FILE,
    source_app: { name: "Kelvanor Local Tarvelo", role: "prepare_local_ai_runtime", public_download: `${textOf(src.siteOrigin)}/telecharger-scanner-ia-local` },
    allowed_use: [
      "select_local_model",
      "generate_strategy_draft_inside_drelmont",
      "explain_backtest_inside_drelmont",
      "critique_strategy_inside_drelmont",
      "document_strategy_inside_drelmont",
    ],
    runtime_recommended: src.runtime === "wsl" ? "wsl" : "native",
    runtime_label: textOf(src.runtimeLabel),
    runtime_command_prefix: prefix,
    recommended_model:
      textOf(rec(recommendation?.winner).model) || textOf(src.preferredRef) || roleModel("compromise") || roleModel("assistant") || roleModel("fastest"),
    local_models_available_via_kelvanor: list(scan?.installed_models).length > 0,
    bridge_summary: "Modèles locaux disponibles via Kelvanor; Drelmont consomme le profil et valide par compilation/backtest.",
    handoff_manifest: {
      file_name: DRELMONT_FILE,
      producer: "Kelvanor Local Tarvelo",
      consumer: "Drelmont",
      import_label: IMPORT_LABEL,
      version: CONTRACT_VERSION,
      capabilities: {
        list_installed_models: true,
        list_candidate_models: true,
        expose_recommended_roles: true,
        expose_benchmark_proof: Boolean(benchmark),
        expose_measured_decision_read_only: Boolean(decision),
        expose_usage_recommendation: isObject(recommendation?.winner),
        expose_model_autopilot_profile: isObject(autopilot?.active),
        expose_flight_recorder_summary_read_only: isObject(src.flightRecorder),
        expose_upgrade_digital_twin_summary_read_only: isObject(src.twin),
        expose_runtime_driver_intelligence_read_only: Boolean(driver),
        expose_local_capability_bridge_read_only: true,
        expose_runtime_command_prefix: true,
        install_or_delete_models_inside_drelmont: false,
        run_backtests_inside_kelvanor: false,
      },
    },
    drelmont_import: {
      mode: "Local Varnic Mode",
      profile_kind: "kelvanor_local_runtime_profile",
      expected_file: DRELMONT_FILE,
      local_model_provider: "ollama",
      command_prefix: prefix,
      display_label: IMPORT_LABEL,
      can_generate_strategy_draft: status === "ready",
      must_validate_with_backtest: true,
      must_not_manage_ollama_installation: true,
      must_not_install_or_delete_models: true,
      suggested_next_step: next,
    },
    drelmont_contract: {
      input_kind: "local_ai_runtime_profile",
      owner: "Kelvanor Local Tarvelo",
      consumer: "Drelmont",
      handoff_rule: "Kelvanor prépare les modèles locaux; Drelmont les utilise pour workflows quant et valide par backtest.",
      no_trading_execution_in_kelvanor: true,
      no_model_management_in_drelmont: true,
      required_drelmont_label: IMPORT_LABEL,
    },
    separation_rules: {
      kelvanor: "diagnostique, installe, teste et organise les modèles IA locaux",
      drelmont: "génère, backteste, optimise et valide les stratégies",
      forbidden_in_kelvanor: ["generation_strategie", "backtest_financier", "optimisation_quant", "export_pine"],
      validation_rule: "Le modèle local propose; Drelmont compile, backteste, optimise et valide.",
    },
    machine: machineOf(scan),
    runtimes: isObject(scan?.runtimes) ? scan.runtimes : {},
    runtime_driver_intelligence: driver,
    installed_models: list(scan?.installed_models)
      .filter(isObject)
      .map((model) => ({
        name: installedModelLabel(model),
        size_gb: typeof model.size_gb === "number" ? model.size_gb : null,
        runtime: textOf(model.source) || textOf(model.runtime) || "ollama",
      })),
    candidate_models: list(src.candidates).slice(0, 6),
    best_models: bestModels(won, src.profileScore ?? (() => null)),
    arena_proof: arenaProofOf(src.arenaRun),
    recommendation_engine: recommendation,
    model_autopilot: autopilot,
    measured_decision: decision,
    flight_recorder: isObject(src.flightRecorder) ? src.flightRecorder : null,
    upgrade_digital_twin: isObject(src.twin) ? src.twin : null,
    capability_passport: isObject(src.passportSummary) ? src.passportSummary : null,
    local_capability_bridge: isObject(src.bridge) ? src.bridge : { running: false, expires_at_ms: 0 },
    recommended_roles: Object.fromEntries(["fastest", "assistant", "code", "memory", "french", "quality", "compromise"].map((role) => [role, roleModel(role)])),
    benchmark: benchmark
      ? {
          model: benchmark.model,
          success: true,
          elapsed_ms: benchmark.elapsed_ms,
          estimated_tokens_per_second: benchmark.estimated_tokens_per_second,
          created_at_ms: benchmark.created_at_ms,
        }
      : null,
  };
}

export function drelmontProfileJson(profile) {
  return `${JSON.stringify(profile, null, 2)}\n`;
}

// The Markdown summary; blank lines separate its sections. `tuningLabel` is
// the autopilot's label of a tuning.
/**
 * @param {any} profile
 * @param {{ tuningLabel?: (tuning: unknown) => string }} [options]
 */
export function drelmontBridgeMarkdown(profile, { tuningLabel = () => "" } = {}) {
  const machine = rec(profile.machine);
  const driver = profile.runtime_driver_intelligence;
  const manifest = rec(profile.handoff_manifest);
  const capabilities = rec(manifest.capabilities);
  const passport = rec(profile.capability_passport);
  const autopilot = rec(rec(profile.model_autopilot).active);
  const comparison = rec(rec(profile.flight_recorder).comparison);
  const twin = isObject(profile.upgrade_digital_twin) ? profile.upgrade_digital_twin : null;
  const roles = rec(profile.recommended_roles);
  const yes = (value) => (value ? "oui" : "non");
  const benchmark = profile.benchmark;
  const installed = list(profile.installed_models);
  const candidates = list(profile.candidate_models);
  return [
    "# Profil local pour Drelmont",
    "",
    `- Date: ${profile.generated_at}`,
    `- Statut: ${profile.label}`,
    `- Machine: ${machine.name || "non scannée"}`,
    `- CPU: ${machine.cpu || "non scanné"}`,
    `- RAM: ${machine.ram_gb ?? "?"} Go`,
    `- GPU: ${machine.gpu || "non détecté"}`,
    `- VRAM: ${machine.vram_gb ?? "?"} Go`,
    `- Runtime IA: ${profile.runtime_label}`,
    `- Runtime/driver: ${
      driver ? `${textOf(rec(driver.verdict).label)} · backend ${textOf(rec(driver.backend).label)} · matrice ${textOf(driver.matrix_version)} · lecture seule` : "non évalué"
    }`,
    `- Préfixe commande: ${profile.runtime_command_prefix}`,
    `- Import Drelmont: ${textOf(manifest.import_label) || IMPORT_LABEL}`,
    `- Fichier attendu: ${textOf(manifest.file_name) || profile.import_file}`,
    `- Résumé: ${profile.bridge_summary}`,
    `- Instantané de capacités IA: ${textOf(passport.schema) ? `${passport.schema} · checksum SHA-256 ${textOf(passport.digest)}` : "non généré"}`,
    `- Passerelle locale: ${rec(profile.local_capability_bridge).running === true ? "active sur 127.0.0.1 · lecture seule" : "désactivée par défaut"}`,
    `- Model Autopilot: ${isObject(rec(profile.model_autopilot).active) ? `${textOf(autopilot.label)} · ${textOf(tuningLabel(autopilot.tuning))}` : "profil Ollama par défaut"}`,
    `- Flight Recorder: ${textOf(comparison.headline) ? `${comparison.headline} · confiance ${confidenceLabel(comparison.confidence)} · lecture seule` : "aucune référence"}`,
    `- Upgrade Digital Twin: ${
      twin ? `${textOf(rec(twin.decision).label)} · compatibilité ${textOf(rec(twin.compatibility).status)} · lecture seule` : "aucun scénario"
    }`,
    "",
    "## Modèles installés",
    "",
    ...(installed.length
      ? installed.map((model) => `- ${model.name}${typeof model.size_gb === "number" ? ` (${model.size_gb} Go)` : ""}`)
      : ["- Aucun modèle installé détecté."]),
    "",
    "## Candidats Kelvanor",
    "",
    ...(candidates.length
      ? candidates.map((candidate) => `- ${textOf(candidate.name)} (${textOf(candidate.role)}): ${textOf(candidate.ollama) || "commande absente"}`)
      : ["- Aucun candidat."]),
    "",
    "## Rôles recommandés",
    "",
    ...[
      ["Plus rapide", "fastest"],
      ["Assistant", "assistant"],
      ["Code", "code"],
      ["Mémoire", "memory"],
      ["Français", "french"],
      ["Qualité", "quality"],
      ["Compromis", "compromise"],
    ].map(([word, role]) => `- ${word}: ${textOf(roles[role]) || "à tester"}`),
    "",
    "## Dernier benchmark",
    "",
    benchmark
      ? `- ${textOf(benchmark.model)}: ${textOf(benchmark.estimated_tokens_per_second)} tok/s, ${textOf(benchmark.elapsed_ms)} ms`
      : "- Aucun benchmark lancé.",
    "",
    "## Séparation produit",
    "",
    "- Kelvanor diagnostique, installe, teste et organise les modèles IA locaux.",
    "- Drelmont génère, backteste, optimise et valide les stratégies.",
    "- Kelvanor ne génère pas et ne backteste pas de stratégies financières.",
    "- Drelmont ne gère pas l'installation, la suppression ou le benchmark généraliste des modèles.",
    `- Règle de validation: ${rec(profile.separation_rules).validation_rule}`,
    "",
    "## Capacités exposées",
    "",
    `- Modèles installés: ${yes(capabilities.list_installed_models)}`,
    `- Modèles candidats: ${yes(capabilities.list_candidate_models)}`,
    `- Rôles recommandés: ${yes(capabilities.expose_recommended_roles)}`,
    `- Preuve benchmark: ${yes(capabilities.expose_benchmark_proof)}`,
    `- Profil Model Autopilot: ${yes(capabilities.expose_model_autopilot_profile)}`,
    `- Gestion modèles dans Drelmont: ${yes(capabilities.install_or_delete_models_inside_drelmont)}`,
    `- Backtests dans Kelvanor: ${yes(capabilities.run_backtests_inside_kelvanor)}`,
    "",
    "## Prochaine action",
    "",
    `- ${profile.next_action}`,
  ].join("\n");
}

// The panel's summary lines after a scan.
/**
 * @param {any} profile
 * @param {{ tuningLabel?: (tuning: unknown) => string }} [options]
 */
export function drelmontPanelLines(profile, { tuningLabel = () => "" } = {}) {
  const machine = rec(profile.machine);
  const autopilot = rec(rec(profile.model_autopilot).active);
  const comparison = rec(rec(profile.flight_recorder).comparison);
  const twin = isObject(profile.upgrade_digital_twin) ? profile.upgrade_digital_twin : null;
  const lines = [
    `${profile.label} - ${machine.gpu || "GPU non détecté"}`,
    `${machine.vram_gb !== null ? `${machine.vram_gb} Go VRAM` : "VRAM non confirmée"} - ${machine.ram_gb ?? 0} Go RAM - ${profile.runtime_label}`,
    `${list(profile.installed_models).length} modèle(s) installé(s), ${list(profile.candidate_models).length} candidat(s) Kelvanor.`,
    profile.next_action,
    `Commande modèle : ${profile.runtime_command_prefix} run <modele>`,
  ];
  if (isObject(rec(profile.model_autopilot).active)) lines.push(`Profil Ollama : ${textOf(autopilot.label)} · ${textOf(tuningLabel(autopilot.tuning))}`);
  if (textOf(comparison.headline)) lines.push(`Flight Recorder : ${comparison.headline} · lecture seule`);
  if (twin) lines.push(`Upgrade Digital Twin : ${textOf(rec(twin.decision).label)} · lecture seule`);
  lines.push(`Passerelle locale : ${rec(profile.local_capability_bridge).running === true ? "active sur 127.0.0.1" : "désactivée"} · lecture seule`);
  return lines;
}

export const DRELMONT_RULES = Object.freeze([
  "Kelvanor prépare les modèles locaux.",
  "Drelmont exploite ce profil pour stratégies, backtests et CUDA.",
  "Aucun backtest ni génération de stratégie dans Kelvanor.",
]);
