// @ts-check
// The capability passport ("Instantané IA"): a portable JSON snapshot of what
// this PC can do with local AI, sealed with a SHA-256 of the page's canonical
// text. The seal proves the JSON is coherent, never where it came from, and
// the document says so itself. Pure: the live page hands in what it reads.

import { PASSPORT_SCHEMA } from "../readiness/passport-state.js";
import { isObject, list, textOf } from "../shell/values.js";

export const SCAN_REQUIRED = "Scan requis avant création de l'instantané";

const rec = (value) => (isObject(value) ? value : {});
// "Present": there, and neither null, false, 0 nor the empty text.
const present = (value) => value !== undefined && value !== null && value !== false && value !== 0 && value !== "";

export function finiteOrNull(value) {
  if (value === null || value === undefined || value === "") return null;
  const number = typeof value === "number" ? value : Number(value);
  return Number.isFinite(number) ? number : null;
}

const numberOr = (value, fallback) => finiteOrNull(value) ?? fallback;

export const PASSPORT_LIMITATIONS = Object.freeze([
  "Le diagnostic décrit les signaux exposés au moment du scan et du benchmark ; il ne certifie pas la stabilité sous charge longue.",
  "La fréquence et le canal mémoire peuvent être estimés selon les informations fournies par le système.",
  "La preuve d'offload GPU dépend de la disponibilité de l'API Ollama /api/ps après le benchmark.",
  "Model Autopilot compare des réglages d'exécution sur le même modèle ; il ne mesure pas une nouvelle quantification et n'améliore pas les poids du modèle.",
  "Flight Recorder compare des mesures locales liées à une référence explicite ; ses causes possibles restent des hypothèses et ne constituent pas une preuve terrain physique.",
  "Upgrade Digital Twin simule des scénarios ; alimentation, connecteurs, dimensions, slots et QVL doivent être vérifiés physiquement avant achat.",
  "Tests privés compare des sorties avec des critères déterministes bornés ; les prompts et réponses bruts ne sont pas inclus dans l'instantané.",
  "Install Safety Preflight estime le budget du modèle et mesure l'espace du volume Ollama sans exporter son chemin ; il ne prédit pas la vitesse ni l'offload GPU.",
  "IA Image Readiness rapproche GPU, mémoire, stockage et accélération pour choisir un parcours ComfyUI ; il n'installe rien et ne remplace pas un premier rendu mesuré.",
  "La sonde ComfyUI interroge uniquement GET /system_stats sur 127.0.0.1 après un clic utilisateur ; elle jette argv et ne lit ni workflows, modèles, historique, images ou fichiers personnels.",
  "Un runtime ComfyUI observé n'atteste ni son installation, ni sa provenance, ni sa stabilité ; aucune performance d'image n'est mesurée.",
  "La bibliothèque IA Image limite les installations à un catalogue épinglé ; la licence de chaque modèle reste distincte et les indications de VRAM ne garantissent ni vitesse ni qualité.",
  "Les workflows IA Image sont des graphes ComfyUI Core exportés sans exécution ; leur compatibilité finale dépend du runtime et du modèle effectivement installés.",
  "Benchmark Protocol v2 lie modèle, empreinte du prompt, runtime, version Ollama, réglages et métriques ; son checksum prouve la cohérence, jamais l'identité.",
  "Bottleneck Explainer sépare faits, hypothèses et inconnues ; sa recommandation d'achat reste conditionnelle au scénario mesuré.",
  "La carte de preuve locale n'est ni une attestation matérielle ni une identité vérifiée ; l'éligibilité publique exige encore les contrôles serveur.",
  "Le serveur MCP local est désactivé par défaut, lié à 127.0.0.1, borné dans le temps et strictement en lecture seule ; son jeton éphémère n'est pas inclus dans cet instantané.",
  "Le checksum SHA-256 est produit dans la WebView et relu par le backend à l'ouverture du serveur MCP ; il prouve seulement la cohérence du JSON reçu, jamais sa provenance.",
  "Cet instantané n'est ni signé par une clé backend ou OS, ni une attestation matérielle, ni une preuve de l'identité du PC ou de son propriétaire.",
  "Cet instantané ne constitue pas une validation de stratégie financière ni un résultat de backtest.",
]);

export const PASSPORT_ASSURANCE = Object.freeze({
  level: "self_consistency_only",
  producer_layer: "shell_webview",
  digest_generated_by: "web_crypto_sha256",
  backend_rederived: false,
  os_key_attested: false,
  machine_identity_proven: false,
  owner_identity_proven: false,
  provenance_verified: false,
  portable_unsigned_json: true,
});

export function installedModelLabel(model) {
  const name = textOf(model.name) || textOf(model.model_name) || textOf(model.model) || "modèle";
  const tag = textOf(model.tag) || textOf(model.model_tag);
  return tag ? `${name}:${tag}` : name;
}

function machineOf(scan) {
  const gpu = textOf(scan.gpu_name);
  const noGpu = finiteOrNull(scan.vram_gb) === 0 && textOf(scan.gpu_category).toLowerCase() === "cpu-only";
  return {
    cpu: textOf(scan.cpu_name) || "non détecté",
    cpu_cores: finiteOrNull(scan.cpu_cores),
    ram_gb: finiteOrNull(scan.ram_gb),
    gpu: gpu || (noGpu ? "Aucun GPU dédié déclaré" : "GPU non déterminé"),
    gpu_vendor: textOf(scan.gpu_vendor),
    vram_gb: finiteOrNull(scan.vram_gb),
    storage_free_gb: finiteOrNull(scan.storage_free_gb),
    unified_memory: Boolean(scan.unified_memory),
  };
}

function provenanceOf(scan) {
  const raw = rec(scan.raw_scan);
  const source = (value, probe) => (value === null || value === undefined ? "not_detected" : textOf(rec(probe).source) || "scan");
  return {
    ram_gb: source(scan.ram_gb, raw.memory_probe),
    vram_gb: source(scan.vram_gb, raw.gpu_probe),
    storage_free_gb: scan.storage_free_gb === null || scan.storage_free_gb === undefined ? "not_detected" : "scan",
  };
}

function capabilitiesOf(scan, report, doctor, evidence) {
  const runtimes = rec(scan.runtimes);
  const native = rec(runtimes.ollama).installed === true;
  const wslOllama = rec(runtimes.ollama_wsl).installed === true;
  const ollama = native || wslOllama;
  const autopilot = rec(report.model_autopilot);
  const library = rec(report.image_model_library);
  return {
    scan_hardware: true,
    detect_windows_ollama: native,
    detect_wsl: rec(runtimes.wsl).installed === true,
    detect_wsl_ollama: wslOllama || rec(runtimes.wsl).ollama_ready === true,
    manage_ollama_models: ollama,
    run_local_benchmark: ollama,
    run_local_dialogue: ollama,
    gpu_allocation_proven: ["gpu-proven", "hybrid-proven"].includes(rec(evidence).status),
    hardware_doctor_v2: rec(doctor).schema === "kelvanor.hardware_doctor.v2",
    runtime_driver_intelligence_v1: rec(rec(rec(doctor).runtime).driver_intelligence).schema === "kelvanor.runtime_driver_intelligence.v1",
    recommendation_engine_v2: present(rec(report.recommendation_engine).winner),
    model_autopilot_v1: present(autopilot.active) || present(autopilot.recommended),
    flight_recorder_v1: present(rec(report.flight_recorder).reference),
    upgrade_digital_twin_v1: isObject(report.upgrade_digital_twin),
    private_workload_packs_v1: true,
    local_capability_bridge_v1: true,
    local_mcp_read_only_v0_1: true,
    install_safety_preflight_v1: true,
    image_readiness_v1: rec(report.image_readiness).schema_version === "kelvanor.image_readiness.v1",
    comfyui_runtime_probe_v1: rec(report.image_runtime_probe).schema_version === "kelvanor.comfyui_runtime_probe.v1",
    comfyui_image_benchmark_v1: rec(report.image_benchmark).schema_version === "kelvanor.comfyui_image_benchmark_run.v1",
    comfyui_model_library_v1: library.schema_version === "kelvanor.comfyui_model_library_report.v1",
    comfyui_workflow_packs_v1: list(library.workflow_pack_ids).length > 0,
    benchmark_protocol_v2: isObject(rec(report.benchmark).benchmark_protocol_v2),
    bottleneck_explainer_v1: rec(report.bottleneck_explainer).schema === "kelvanor.bottleneck_explainer.v1",
    measured_decision_v1: rec(report.measured_decision).schema === "kelvanor.measured_decision.v1",
    proof_card_v1: isObject(report.proof_card),
    local_arena: isObject(report.arena),
    drelmont_profile_export: true,
  };
}

function benchmarkProof(entry) {
  return {
    model: entry.model,
    measured_at_ms: numberOr(entry.created_at_ms, 0),
    execution_mode: textOf(entry.execution_mode) || "auto",
    measurement_source: textOf(entry.measurement_source) || "legacy_history",
    tokens_per_second: numberOr(entry.estimated_tokens_per_second, 0),
    elapsed_ms: numberOr(entry.elapsed_ms, 0),
    runtime_processor: textOf(entry.runtime_processor) || "unknown",
    gpu_offload_percent: numberOr(entry.runtime_gpu_offload_percent, 0),
    runtime_evidence_source: textOf(entry.runtime_evidence_source),
    autopilot_profile: textOf(entry.autopilot_active_profile) || textOf(entry.autopilot_profile),
    tuning: entry.tuning ?? null,
    protocol: entry.benchmark_protocol_v2 ?? null,
    bottleneck: entry.bottleneck_explainer ?? null,
    decision: entry.measured_decision_v1 ?? null,
    proof_card: entry.proof_card_v1 ?? null,
  };
}

function privacyOf(report) {
  const readiness = isObject(report.image_readiness) ? rec(report.image_readiness.evidence) : null;
  const probe = isObject(report.image_runtime_probe) ? rec(report.image_runtime_probe.evidence) : null;
  const bench = isObject(report.image_benchmark) ? rec(report.image_benchmark.evidence) : null;
  const library = isObject(report.image_model_library) ? report.image_model_library : null;
  const inventory = rec(library?.inventory);
  const download = rec(library?.active_or_last_download);
  const not = (source, test) => (source ? !test(source) : true);
  return {
    local_generation: true,
    excludes_account_tokens: true,
    excludes_prompt_and_model_outputs: true,
    excludes_private_workload_prompts: true,
    excludes_private_workload_outputs: true,
    excludes_personal_files: true,
    excludes_ollama_storage_path: true,
    image_readiness_excludes_raw_files: not(readiness, (e) => e.raw_files_scanned === true),
    image_readiness_excludes_model_downloads: not(readiness, (e) => e.model_download_started === true),
    image_runtime_probe_excludes_argv: probe ? probe.argv_discarded === true : true,
    image_runtime_probe_excludes_workflows: not(probe, (e) => e.workflow_read === true),
    image_runtime_probe_excludes_models_and_history: not(probe, (e) => e.model_list_read === true || e.history_read === true),
    image_runtime_probe_excludes_personal_files: not(probe, (e) => e.personal_files_read === true),
    image_benchmark_excludes_image_bytes: not(bench, (e) => e.image_bytes_read_by_kelvanor === true),
    image_benchmark_excludes_other_history: not(bench, (e) => e.other_history_read === true),
    image_benchmark_excludes_cloud_and_credentials: not(bench, (e) => e.cloud_api_used === true || e.credentials_sent === true),
    image_model_library_excludes_custom_filenames: inventory.custom_filenames_included !== true,
    image_model_library_excludes_paths_and_credentials: !(
      inventory.absolute_path_included === true ||
      download.absolute_path_included === true ||
      download.credentials_included === true
    ),
    proof_card_excludes_machine_key: true,
    proof_card_excludes_raw_prompt_and_output: true,
    machine_key_is_local_pseudonymous_identifier: true,
  };
}

const REPORT_COPIES = [
  "model_autopilot",
  "bottleneck_explainer",
  "measured_decision",
  "proof_card",
  "flight_recorder",
  "upgrade_digital_twin",
  "private_workload_pack",
  "install_safety_preflight",
  "image_readiness",
  "image_runtime_probe",
  "image_benchmark",
  "image_model_library",
  "arena",
];

// `src`: scan, release (the release proof), report (the readiness report),
// doctor (the hardware doctor snapshot), drelmont (the hand-off profile),
// history (the page's benchmark cache, newest first), evidence (the runtime
// evidence of the report's test model), bridgePolicy, issuerUrl, now and
// sourceRevision. Throws SCAN_REQUIRED without a scan.
export function capabilityPassportDocument(src) {
  if (!isObject(src.scan)) throw new Error(SCAN_REQUIRED);
  const scan = src.scan;
  const release = rec(src.release);
  const report = rec(src.report);
  const drelmont = rec(src.drelmont);
  const document = {
    schema: PASSPORT_SCHEMA,
    document_kind: "capability_snapshot",
    passport_version: "1.6.0",
    generated_at: new Date(src.now).toISOString(),
    source_revision: textOf(src.sourceRevision),
    issuer: { name: "Kelvanor Local Tarvelo", url: textOf(src.issuerUrl), role: "local_ai_capability_assessment" },
    binding: {
      machine_key: textOf(scan.machine_key),
      app_version: textOf(release.app_version) || "0.1.1",
      build_id: textOf(release.build_id) || "unknown-build",
      source_commit: textOf(release.source_commit),
      os: [textOf(scan.os_name), textOf(scan.os_version)].filter(Boolean).join(" "),
    },
    machine: machineOf(scan),
    machine_provenance: provenanceOf(scan),
    hardware_doctor: isObject(src.doctor) ? src.doctor : {},
    runtime_readiness: { ...rec(report.runtime_readiness), evidence: isObject(src.evidence) ? src.evidence : {} },
    capabilities: capabilitiesOf(scan, report, src.doctor, src.evidence),
    installed_models: list(scan.installed_models)
      .filter(isObject)
      .map((model) => ({
        ref: installedModelLabel(model),
        size_gb: finiteOrNull(model.size_gb),
        runtime: textOf(model.source) || textOf(model.runtime) || "ollama",
      })),
    benchmark_proofs: list(src.history)
      .filter((entry) => isObject(entry) && entry.success === true)
      .slice(0, 12)
      .map(benchmarkProof),
    recommendation: {
      usage_profile: report.usage_profile ?? null,
      recommended_model: report.recommended_model ?? null,
      engine: report.recommendation_engine ?? null,
      upgrade: list(report.upgrades)[0] ?? null,
    },
  };
  for (const key of REPORT_COPIES) if (key in report) document[key] = report[key];
  Object.assign(document, {
    drelmont_handoff: {
      schema: drelmont.schema,
      status: drelmont.status,
      recommended_model: drelmont.recommended_model,
      recommended_roles: drelmont.recommended_roles,
      boundary: drelmont.separation_rules,
    },
    interoperability: {
      local_capability_bridge: src.bridgePolicy ?? null,
      default_state: "disabled",
      consent_required: true,
      snapshot_only: true,
      mutating_commands_exposed: false,
    },
    privacy: privacyOf(report),
    assurance: { ...PASSPORT_ASSURANCE },
    limitations: [...PASSPORT_LIMITATIONS],
  });
  return document;
}

export function passportIntegrity(digest) {
  return {
    algorithm: "SHA-256",
    canonicalization: "recursive-key-sort-json-v1",
    scope: "canonical_document_without_integrity",
    digest,
    identity_signature: false,
    verification_semantics: "coherence_not_provenance",
    statement: "Checksum de cohérence locale produit dans la WebView : aucune signature, attestation OS, provenance matérielle ou identité vérifiée.",
  };
}

// `sha256Hex(value)` digests the page's canonical text of a value.
export async function sealCapabilityPassport(document, sha256Hex) {
  const digest = await sha256Hex(document);
  return { ...document, integrity: passportIntegrity(digest) };
}

export async function verifyCapabilityPassportIntegrity(passport, sha256Hex) {
  const stored = passport?.integrity?.digest;
  if (typeof stored !== "string" || !stored) return false;
  const copy = JSON.parse(JSON.stringify(passport));
  delete copy.integrity;
  return (await sha256Hex(copy)) === stored;
}

// Copy and download write the document in its own member order.
export function capabilityPassportJson(passport) {
  return `${JSON.stringify(passport, null, 2)}\n`;
}

export function capabilityPassportFileName(scan) {
  return `kelvanor-ai-capability-snapshot-${textOf(scan?.machine_key) || "local"}.json`;
}
