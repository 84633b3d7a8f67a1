// @ts-check
// The field-test sheet: which campaign profile the machine belongs to, what
// to try next, and whether the seven proofs a campaign entry needs exist.
// Results of other views arrive through the context; a missing one only
// leaves its members at their defaults.
import { hardwareDoctorSnapshot, hardwareDoctorSummaryLines } from "../doctor/doctor.js";
import { primaryActionState } from "../machine-panel/primary-action.js";
import { preferredModelCommand } from "../verdict/moment.js";
import { TEST_MODEL, effectiveModelMemory, gpuProbe, hasUsableOllama, installOllamaAdvice, installedModels, lower, memoryProbe, ollamaRuntimeLabel, scoreLabel } from "../machine/scan-facts.js";
import { SITE_URL, compatibleEntries, effectiveUpgrades, modelTitle, recommendedRef, upgradeTitle, verdictOf, verdictScore } from "../verdict/verdict.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";
import { frenchNumber } from "../shell/numbers.js";

export const FIELD_TEST_PROFILE_KEY = "kelvanor.localTarvelo.fieldTestProfile.v1";

export const FIELD_TEST_PROFILES = Object.freeze({
  auto: "Auto selon le scan",
  old_laptop: "Vieux laptop / portable modeste",
  core_i7_gtx_1080_ti: "Core i7 + GTX 1080 Ti 11 Go",
  rtx_3060_12gb: "RTX 3060 12 Go",
  rtx_4080_4090: "RTX 4080 / RTX 4090",
  cpu_only: "Machine CPU-only",
  unmatched: "Hors des cinq profils de campagne",
});
export const SELECTABLE_PROFILES = ["auto", "old_laptop", "core_i7_gtx_1080_ti", "rtx_3060_12gb", "rtx_4080_4090", "cpu_only"];

export function selectedProfileKey(value) {
  return SELECTABLE_PROFILES.includes(value) ? value : "auto";
}

export function inferFieldTestProfile(scan) {
  if (!isObject(scan)) return "unmatched";
  const gpu = lower(scan.gpu_name);
  const cpu = lower(scan.cpu_name);
  const os = lower(`${stringOnly(scan.os_name)} ${stringOnly(scan.os_version)}`);
  const vram = finiteNumber(scan.vram_gb);
  const ram = finiteNumber(scan.ram_gb) ?? 0;
  if (gpu.includes("cpu only") || gpu.includes("aucun") || vram === 0) return "cpu_only";
  if (vram === null) return "unmatched";
  if (gpu.includes("1080 ti") || gpu.includes("1080ti")) return "core_i7_gtx_1080_ti";
  if (gpu.includes("3060") && vram >= 10 && vram <= 13) return "rtx_3060_12gb";
  if (gpu.includes("4080") || gpu.includes("4090")) return "rtx_4080_4090";
  if (os.includes("laptop") || cpu.includes("mobile") || gpu.includes("laptop") || vram <= 6 || ram <= 16) return "old_laptop";
  return "unmatched";
}

export function effectiveFieldTestProfile(scan, selected) {
  const choice = selectedProfileKey(selected);
  const inferred = inferFieldTestProfile(scan);
  const profile = choice === "auto" ? inferred : choice;
  return { selected: choice, inferred, profile, source: choice === "auto" ? "auto" : "manual", label: FIELD_TEST_PROFILES[profile] || "Profil terrain" };
}

const G = (value) => `${value ?? 0} Go`;

export function fieldTestProfile(ctx) {
  const scan = ctx.scan;
  const verdict = verdictOf(ctx.compatibility);
  const base = {
    ollamaReady: hasUsableOllama(scan),
    installedCount: installedModels(scan).length,
    benchmarkReady: ctx.hasSuccessfulBenchmark(TEST_MODEL),
    modelCount: compatibleEntries(verdict).length,
  };
  if (!isObject(scan)) {
    return { ...base, machineClass: "Machine à scanner", verdict: "Scanne la machine pour obtenir un plan d'essai.", nextActions: ["Scanner ce PC.", "Copier le rapport Arena ou sauvegarder la machine dans le compte."] };
  }
  const vram = finiteNumber(scan.vram_gb) ?? 0;
  const ram = finiteNumber(scan.ram_gb) ?? 0;
  const gpu = lower(scan.gpu_name);
  let row;
  if (scan.unified_memory === true) {
    row = [
      "Mémoire unifiée IA locale",
      `${G(ram)} de mémoire unifiée détectés · enveloppe modèle prudente ${G(effectiveModelMemory(scan))} selon le runtime. Le benchmark doit confirmer le backend et la vitesse.`,
    ];
  } else if (gpu.includes("1080 ti") || gpu.includes("1080ti")) {
    row = ["Vieux GPU intéressant", "GTX 1080 Ti : très bon cas de test terrain. Vise d'abord les petits modèles et compare CPU/GPU selon Ollama."];
  } else if (vram >= 24) row = ["Grosse VRAM", "Machine forte : teste le modèle léger, puis un modèle qualité/Hermes/Qwen plus ambitieux."];
  else if (vram >= 16) row = ["Très bon PC IA locale", `Très bon niveau : ${G(vram)} VRAM ouvrent des 7B/8B confortables et plusieurs 14B quantifiés selon le runtime.`];
  else if (vram >= 12) row = ["Bon PC IA locale", `Bon ticket d'entrée : ${G(vram)} VRAM ouvrent des modèles utiles sans acheter tout de suite.`];
  else if (vram > 0) row = ["GPU limité mais utile", "GPU détecté mais VRAM limitée : commence léger, évite les gros modèles, regarde si RAM/SSD suffisent."];
  else if (ram >= 32) row = ["CPU/RAM à tester", "Pas de GPU exploitable détecté, mais assez de RAM pour tester des modèles légers en local."];
  else row = ["Machine débutant", "Commence par le modèle test. Si ça rame, le diagnostic dira quel composant bloque vraiment."];
  const next = [];
  if (!base.ollamaReady) next.push(`${installOllamaAdvice(scan)}, puis relancer le scan.`);
  else if (!base.installedCount) next.push("Installer qwen3:0.6b pour valider le flux local.");
  else if (!base.benchmarkReady) next.push("Lancer un benchmark court sur le modèle installé.");
  else next.push("Comparer un modèle recommandé avec le modèle test dans Arena locale.");
  const preferred = preferredModelCommand(ctx);
  if (preferred) next.push(`${preferred.benchmarked ? "Retester" : "Tester"} le modèle recommandé : ${preferred.ref}.`);
  next.push("Copier le rapport Arena ou sauvegarder la machine dans le compte.");
  return { ...base, machineClass: row[0], verdict: row[1], nextActions: next.slice(0, 3) };
}

const DEDICATED_GPU = /\b(nvidia|geforce|quadro|tesla|rtx|gtx|radeon rx|radeon pro|radeon vii|firepro|instinct)\b|\barc [ab]\d/i;

export function fieldTestProfileIsValid(entry) {
  const vram = finiteNumber(entry.vram_gb) ?? 0;
  const ram = finiteNumber(entry.ram_gb) ?? 0;
  const gpu = lower(entry.gpu);
  const cpu = lower(entry.cpu);
  const os = lower(entry.os);
  switch (entry.profile) {
    case "old_laptop":
      return vram <= 8 && (ram <= 24 || vram <= 6 || gpu.includes("laptop") || cpu.includes("mobile") || os.includes("laptop"));
    case "core_i7_gtx_1080_ti":
      return gpu.includes("1080") && gpu.includes("ti") && vram >= 10 && vram <= 12 && (cpu.includes("i7") || cpu.includes("core"));
    case "rtx_3060_12gb":
      return gpu.includes("3060") && vram >= 10 && vram <= 13;
    case "rtx_4080_4090":
      return (gpu.includes("4080") || gpu.includes("4090")) && vram >= 16;
    case "cpu_only":
      return (
        entry.profile_source === "manual" &&
        entry.benchmark_runtime_processor === "cpu" &&
        entry.benchmark_runtime_evidence_source === "ollama_api_ps" &&
        entry.benchmark_gpu_offload_percent === 0 &&
        (entry.vram_gb === null || entry.vram_gb === undefined || entry.vram_gb <= 4) &&
        !DEDICATED_GPU.test(entry.gpu || "")
      );
    default:
      return false;
  }
}

function shareUrlValid(url, site) {
  try {
    const parsed = new URL(url);
    const origin = new URL(site);
    return parsed.protocol === "https:" && parsed.host === origin.host && parsed.pathname.startsWith("/r/");
  } catch {
    return false;
  }
}

/** @type {Array<[string, string, string, (entry: any, site?: string) => boolean]>} */
export const PROOF_CHECKS = [
  ["scan", "Matériel analysé", "Analyser ce PC", (e) => e.scan_ok === true],
  ["profile", "Profil matériel cohérent", "Vérifier le profil terrain", (e) => fieldTestProfileIsValid(e)],
  ["benchmark", "Benchmark mesuré", "Ouvrir le benchmark", (e) => e.benchmark_tokens_per_second > 0 && e.benchmark_elapsed_ms >= 200],
  ["nivalune", "Prompt amélioré", "Ouvrir Nivalune", (e) => e.nivalune_ok === true],
  ["dialogue", "Dialogue local réussi", "Ouvrir le dialogue", (e) => e.dialogue_ok === true],
  ["arena", "Comparaison Arena réussie", "Ouvrir Arena", (e) => e.arena_ok === true],
  ["report", "Rapport partagé", "Ouvrir le bilan à partager", (e, site) => e.report_ok === true && shareUrlValid(e.share_url, site)],
];

export function fieldTestProofStatus(entry, site = SITE_URL) {
  const checks = PROOF_CHECKS.map(([key, label, action, test]) => ({ key, label, action, ok: Boolean(test(entry, site)) }));
  const missing = checks.filter((item) => !item.ok);
  return { checks, missing, complete: missing.length === 0, next: missing[0] || null };
}

function benchmarkSummary(result) {
  return isObject(result) && result.success === true ? result : null;
}

export function fieldTestFirst30sProof(ctx, entry, doctor) {
  const scan = ctx.scan;
  const hardware = Boolean(scan && stringOnly(scan.cpu_name) && (finiteNumber(scan.ram_gb) ?? 0) > 0 && (stringOnly(scan.gpu_name) || finiteNumber(scan.vram_gb) !== null));
  const bench = benchmarkSummary(ctx.benchmark);
  const rate = finiteNumber(bench?.estimated_tokens_per_second) ?? 0;
  const firstAction = stringOnly(entry.first_action);
  const parts = [
    hardware
      ? `${stringOnly(scan.gpu_name) || "GPU"} · ${finiteNumber(scan.vram_gb) !== null ? `${scan.vram_gb} Go VRAM` : "VRAM non confirmée"} · ${scan.ram_gb} Go RAM`
      : "matériel à confirmer",
    Number.isFinite(entry.score) && ctx.readinessReport ? `score ${entry.score}/100` : "score absent",
    entry.recommended_model ? `modèle ${entry.recommended_model}` : "modèle absent",
    bench && rate > 0
      ? `preuve ${stringOnly(bench.model) || "benchmark"} à ${frenchNumber(rate, 1)} tok/s (${stringOnly(bench.execution_mode) === "cpu" ? "CPU seulement" : "Automatique GPU/CPU"})`
      : "benchmark à lancer",
    doctor ? `doctor ${doctor.score}/100` : "doctor absent",
    `upgrade: ${entry.upgrade_recommendation}`,
  ];
  return {
    hardware_visible: hardware,
    score_visible: Boolean(ctx.readinessReport) && Number.isFinite(entry.score),
    recommended_model_visible: Boolean(entry.recommended_model),
    benchmark_cta_or_proof_visible: (bench && rate > 0) || /bench|test|tester|lancer/i.test(firstAction),
    upgrade_visible: true,
    summary: parts.join(" | "),
  };
}

function doctorEntry(snapshot) {
  if (!snapshot) return null;
  const intel = snapshot.runtime.driver_intelligence;
  const gpu = snapshot.gpu;
  const pcie = gpu.pcie_link_width_current || gpu.pcie_link_width_max ? `x${gpu.pcie_link_width_current || "?"}/x${gpu.pcie_link_width_max || "?"}` : "";
  return {
    schema: snapshot.schema || "kelvanor.hardware_doctor.v1",
    score: snapshot.score,
    headline: snapshot.headline,
    summary: snapshot.summary,
    ram_total_gb: snapshot.ram.total_gb,
    ram_modules: snapshot.ram.module_count,
    ram_type: snapshot.ram.memory_type || "",
    ram_channel: snapshot.ram.channel_mode,
    ram_clock: snapshot.ram.effective_clock_label,
    ram_confidence: snapshot.ram.confidence,
    gpu_confidence: gpu.confidence,
    gpu_driver: gpu.driver_version,
    cuda_driver_max: gpu.cuda_version,
    rocm_version: gpu.rocm_version,
    driver_url: gpu.driver_url,
    motherboard: snapshot.motherboard.label || "",
    motherboard_max_memory_gb: snapshot.motherboard.max_memory_gb,
    motherboard_slots: snapshot.motherboard.memory_slots || 0,
    motherboard_bios: snapshot.motherboard.bios_version || "",
    temperature_c: gpu.temperature_c,
    pcie,
    ollama_runtime: snapshot.runtime.ollama,
    wsl_runtime: snapshot.runtime.wsl,
    runtime_driver_intelligence: intel
      ? {
          schema: intel.schema,
          matrix_version: intel.matrix_version,
          vendor: intel.vendor,
          family: intel.family ? intel.family.id : null,
          backend: intel.backend.recommended,
          ollama_support_tier: intel.backend.ollama_support_tier || "unknown",
          driver_status: intel.driver.status || "unknown",
          api_signal_status: intel.api_signal.status || "not_detected",
          actual_execution_status: intel.actual_execution.status || "untested",
          verdict: intel.verdict.key || "unknown",
          automatic_driver_install_supported: false,
        }
      : null,
    first_action: snapshot.actions[0] || "",
  };
}

const get = (value, key, fallback) => (isObject(value) && value[key] !== undefined && value[key] !== null ? value[key] : fallback);

export function fieldTestMachineEntry(ctx, selected) {
  const scan = ctx.scan;
  const eff = effectiveFieldTestProfile(scan, selected);
  const release = isObject(ctx.release) ? ctx.release : {};
  const gpuProbeSource = stringOnly(gpuProbe(scan).source);
  const memorySource = stringOnly(memoryProbe(scan).source);
  const vram = finiteNumber(scan?.vram_gb);
  const ram = finiteNumber(scan?.ram_gb);
  const snapshot = hardwareDoctorSnapshot(ctx);
  const doctor = doctorEntry(snapshot);
  const report = isObject(ctx.readinessReport) ? ctx.readinessReport : {};
  const bench = isObject(report.benchmark) ? report.benchmark : benchmarkSummary(ctx.benchmark) || {};
  const evidence = snapshot ? snapshot.runtime.evidence : {};
  const protocol = isObject(bench.benchmark_protocol_v2) ? bench.benchmark_protocol_v2 : {};
  const passport = isObject(ctx.capabilityPassportSummary) ? ctx.capabilityPassportSummary : {};
  const autopilot = isObject(report.model_autopilot) ? report.model_autopilot : {};
  const flight = isObject(report.flight_recorder) ? report.flight_recorder : {};
  const twin = isObject(report.upgrade_digital_twin) ? report.upgrade_digital_twin : {};
  // The report nests the twin's decision and compatibility ({key}, {status});
  // a flat summary gives them as plain texts.
  const twinDecision = isObject(twin.decision) ? twin.decision.key : twin.decision;
  const twinCompatibility = isObject(twin.compatibility) ? twin.compatibility.status : twin.compatibility;
  const bottleneck = isObject(report.bottleneck) ? report.bottleneck : {};
  const proofCard = isObject(report.proof_card) ? report.proof_card : {};
  const arena = isObject(ctx.lastArenaRun) ? ctx.lastArenaRun : null;
  const arenaResults = Array.isArray(arena?.results) ? arena.results.filter(isObject) : [];
  const objective = arena?.protocol === "kelvanor.arena.objective.v1";
  const bestObjective = arenaResults
    .filter((r) => isObject(r.arena_objective))
    .sort((a, b) => (finiteNumber(b.arena_objective.score) ?? 0) - (finiteNumber(a.arena_objective.score) ?? 0))[0];
  const preflight = isObject(arena?.preflight) ? arena.preflight : {};
  const recommendation = isObject(ctx.recommendationRun) ? ctx.recommendationRun : {};
  const chat = isObject(ctx.chatResult) ? ctx.chatResult : null;
  const shareUrl = stringOnly(ctx.lastShareReportUrl);
  const verdict = verdictOf(ctx.compatibility);
  const action = scan ? primaryActionState(ctx) : null;
  const profileSummary = fieldTestProfile(ctx);
  const upgrades = effectiveUpgrades(ctx);
  const gpuText = stringOnly(scan?.gpu_name) || (vram === null ? "GPU non déterminé" : vram > 0 ? "GPU détecté" : "CPU only / aucun GPU dédié");
  const entry = {
    profile: eff.profile,
    profile_source: eff.source,
    profile_inferred: eff.inferred,
    tested_at: new Date(ctx.nowMs).toISOString(),
    app_version: stringOnly(release.version),
    build_id: stringOnly(release.build_id),
    release_channel: stringOnly(release.channel),
    source_commit: stringOnly(release.source_commit),
    machine_label: stringOnly(scan?.name) || [stringOnly(scan?.gpu_name), stringOnly(scan?.cpu_name)].filter(Boolean).join(" / ") || "Machine Kelvanor",
    os: [stringOnly(scan?.os_name), stringOnly(scan?.os_version)].filter(Boolean).join(" ") || "non renseigné",
    cpu: stringOnly(scan?.cpu_name) || "non renseigné",
    gpu: gpuText,
    ram_gb: ram,
    vram_gb: vram,
    hardware_provenance: {
      ram_gb: ram === null ? "not_detected" : memorySource || "scan",
      vram_gb: vram === null ? "not_detected" : gpuProbeSource || "scan",
    },
    hardware_doctor: doctor,
    // The summary exists only for a current passport; it carries no `ok` of its own.
    capability_passport_ok: isObject(ctx.capabilityPassportSummary),
    capability_passport_schema: stringOnly(passport.schema),
    capability_passport_digest: stringOnly(passport.digest),
    model_autopilot_ok: autopilot.ok === true,
    model_autopilot_profile: stringOnly(autopilot.active_key ?? autopilot.profile),
    model_autopilot_num_ctx: finiteNumber(autopilot.num_ctx) ?? 0,
    model_autopilot_num_batch: finiteNumber(autopilot.num_batch) ?? 0,
    model_autopilot_num_thread: finiteNumber(autopilot.num_thread) ?? 0,
    flight_recorder_reference_ok: flight.reference_ok === true,
    flight_recorder_overall: stringOnly(flight.overall) || "not_measured",
    flight_recorder_comparable: flight.comparable === true,
    flight_recorder_confidence: stringOnly(flight.confidence) || "none",
    flight_recorder_physical_proof: false,
    upgrade_digital_twin_ok: twin.ok === true,
    upgrade_digital_twin_decision: stringOnly(twinDecision) || "not_simulated",
    upgrade_digital_twin_compatibility: stringOnly(twinCompatibility) || "unknown",
    upgrade_digital_twin_confidence: stringOnly(twin.confidence) || "none",
    upgrade_digital_twin_physical_proof: false,
    scan_ok: Boolean(scan),
    score: finiteNumber(report.score) ?? 0,
    score_label: scoreLabel(verdictScore(verdict), scan),
    runtime_readiness: stringOnly(get(ctx.runtimeReadiness(TEST_MODEL), "key", "")) || "untested",
    runtime_readiness_label: stringOnly(get(ctx.runtimeReadiness(TEST_MODEL), "label", "")) || "À mesurer",
    recommended_model: recommendedRef(ctx) || modelTitle(compatibleEntries(verdict)[0]) || TEST_MODEL,
    first_action: action ? action.label : profileSummary.nextActions[0] || "",
    upgrade_recommendation: upgrades.length ? upgradeTitle(upgrades[0]) : "Aucun achat prioritaire avant benchmark terrain complet",
    benchmark_model: stringOnly(bench.model) || stringOnly(evidence.model),
    benchmark_tokens_per_second: finiteNumber(bench.estimated_tokens_per_second) ?? 0,
    benchmark_elapsed_ms: finiteNumber(bench.elapsed_ms) ?? 0,
    benchmark_execution_mode: stringOnly(bench.execution_mode) || "auto",
    benchmark_measurement_source: stringOnly(bench.measurement_source) || "legacy_history",
    benchmark_runtime_processor: stringOnly(bench.runtime_processor) || (evidence.processor && evidence.processor !== "unknown" ? evidence.processor : "unknown"),
    benchmark_gpu_offload_percent: finiteNumber(bench.runtime_gpu_offload_percent) ?? finiteNumber(evidence.gpu_offload_percent) ?? 0,
    benchmark_runtime_evidence_source: stringOnly(bench.runtime_evidence_source) || stringOnly(evidence.source),
    benchmark_runtime_model_size_bytes: finiteNumber(bench.runtime_model_size_bytes) ?? 0,
    benchmark_runtime_vram_bytes: finiteNumber(bench.runtime_vram_bytes) ?? 0,
    benchmark_load_duration_ms: finiteNumber(bench.load_duration_ms) ?? 0,
    benchmark_prompt_tokens_per_second: finiteNumber(bench.prompt_tokens_per_second) ?? 0,
    benchmark_eval_duration_ms: finiteNumber(bench.eval_duration_ms) ?? 0,
    benchmark_protocol_schema: stringOnly(protocol.schema),
    benchmark_protocol_version: stringOnly(protocol.protocol_version),
    benchmark_prompt_sha256: stringOnly(protocol.binding?.prompt_sha256),
    benchmark_standard_comparison_eligible: protocol.comparison?.standard_comparison_eligible === true || protocol.standard_comparison_eligible === true,
    bottleneck_key: stringOnly(bottleneck.key) || "unknown",
    bottleneck_label: stringOnly(bottleneck.label) || "Non mesuré",
    bottleneck_confidence: stringOnly(bottleneck.confidence) || "none",
    bottleneck_purchase_decision: stringOnly(bottleneck.purchase_decision) || "measure_first",
    proof_card_schema: stringOnly(proofCard.schema),
    proof_card_badge: stringOnly(proofCard.badge),
    proof_card_identity_verified: false,
    nivalune_ok: Boolean(ctx.nivaluneResult && stringOnly(ctx.nivaluneResult.optimized)),
    dialogue_ok: Boolean(chat && chat.success === true && stringOnly(ctx.localChatOutput)),
    arena_ok: arenaResults.some((r) => r.success === true),
    arena_protocol: stringOnly(arena?.protocol) || "legacy_estimate",
    arena_objective: objective,
    arena_preflight_schema: stringOnly(preflight.schema),
    arena_preflight_budget_minutes: finiteNumber(preflight.budget_minutes) ?? 0,
    arena_preflight_downloads: finiteNumber(preflight.downloads) ?? 0,
    arena_preflight_runtimes: (Array.isArray(preflight.candidates) ? preflight.candidates.filter(isObject) : [])
      .map((c) => `${stringOnly(c.model)}:${stringOnly(c.runtime) || "unknown"}`)
      .join(","),
    arena_objective_best_model: stringOnly(bestObjective?.model),
    arena_objective_best_score: finiteNumber(bestObjective?.arena_objective.score) ?? 0,
    arena_objective_best_checks: bestObjective ? `${bestObjective.arena_objective.passed_count ?? 0}/${bestObjective.arena_objective.total_count ?? 0}` : "",
    recommendation_engine_ok: recommendation.ok === true,
    recommendation_engine_protocol: stringOnly(recommendation.protocol),
    recommendation_engine_profile: stringOnly(recommendation.profile),
    recommendation_engine_winner: stringOnly(recommendation.winner),
    recommendation_engine_score: finiteNumber(recommendation.score) ?? 0,
    recommendation_engine_confidence: stringOnly(recommendation.confidence),
    recommendation_engine_checks: stringOnly(recommendation.checks),
    report_ok: Boolean(scan) && Boolean(benchmarkSummary(ctx.benchmark) || bench.success === true) && shareUrl !== "",
    share_url: shareUrl,
    activation_funnel: isObject(ctx.activationFunnel) ? ctx.activationFunnel : {},
  };
  entry.first_30s = fieldTestFirst30sProof(ctx, entry, snapshot);
  entry.notes = [
    profileSummary.machineClass,
    `Profil terrain: ${eff.label} (${eff.source}).`,
    profileSummary.verdict,
    report.ready === true
      ? "Parcours prêt."
      : "Parcours encore incomplet : compléter benchmark, Nivalune, dialogue, Arena et rapport avant import final.",
  ].join(" ");
  return entry;
}

export function fieldTestEntryPayload(ctx, entry) {
  const release = isObject(ctx.release) ? ctx.release : {};
  return {
    schema: "kelvanor.local_tarvelo_field_tests.v1",
    generated_at: new Date(ctx.nowMs).toISOString(),
    app_version: stringOnly(release.version) || "0.1.1",
    build_id: stringOnly(release.build_id),
    release_channel: stringOnly(release.channel),
    source_commit: stringOnly(release.source_commit),
    source: "kelvanor-local-tarvelo-single-machine-export",
    machines: [entry],
    notes: "Fiche terrain unitaire. Réunir les cinq profils requis dans FIELD-TESTS.json avant import final.",
  };
}

export function fieldTestFileName(profile) {
  const key = lower(profile).replace(/[^a-z0-9_-]+/g, "-");
  return `kelvanor-field-test-${key || "machine"}.json`;
}

export function fieldTestMarkdown(ctx, entry) {
  const scan = ctx.scan;
  const summary = fieldTestProfile(ctx);
  const bench = benchmarkSummary(ctx.benchmark);
  return [
    "# Checklist test terrain Kelvanor Local Tarvelo",
    "",
    `- Date: ${entry.tested_at}`,
    `- Machine: ${scan ? entry.machine_label : "non scannée"}`,
    `- Profil terrain exporté: ${entry.profile} (${entry.profile_source})`,
    `- Profil inféré: ${entry.profile_inferred}`,
    `- Classe: ${summary.machineClass}`,
    `- Verdict: ${summary.verdict}`,
    `- CPU: ${stringOnly(scan?.cpu_name) || "non scanné"}`,
    `- RAM: ${finiteNumber(scan?.ram_gb) !== null ? `${scan.ram_gb} Go` : "--"}`,
    `- GPU: ${stringOnly(scan?.gpu_name) || "non détecté"}`,
    `- VRAM: ${finiteNumber(scan?.vram_gb) !== null ? `${scan.vram_gb} Go` : "--"}`,
    "",
    "## Hardware Doctor",
    "",
    ...hardwareDoctorSummaryLines(hardwareDoctorSnapshot(ctx)).map((line) => `- ${line}`),
    `- Ollama: ${summary.ollamaReady ? "prêt" : "à installer"}`,
    `- Modèles installés: ${summary.installedCount}`,
    `- Benchmark: ${bench ? `${stringOnly(bench.model)} - ${finiteNumber(bench.estimated_tokens_per_second) ?? 0} tok/s` : "non lancé"}`,
    "",
    "## Prochaines étapes",
    "",
    ...summary.nextActions.map((line) => `- ${line}`),
    "",
    "## Règle",
    "",
    "- Kelvanor sert à savoir quoi faire tourner, installer et tester sur cette machine.",
    "- Les usages quant/backtests restent dans Drelmont.",
    "",
  ].join("\n");
}

export function fieldTestRuntimeLine(ctx) {
  const summary = fieldTestProfile(ctx);
  return `Runtime : ${summary.ollamaReady ? ollamaRuntimeLabel(ctx.scan) : "à installer"} · modèles installés : ${summary.installedCount} · benchmark : ${summary.benchmarkReady ? "oui" : "non"}`;
}
