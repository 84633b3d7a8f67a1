// The proof card: the shareable summary of one exact local measurement, with
// explicit statements of what it does not prove.
import { buildMeasuredDecision, explainBottleneck } from "./decision.js";
import { cleanText, finiteNumber, givenText, isObject, nowIso, nullableNumber, numberText, record, sameSpeedToOneDecimal } from "./values.js";

export const PROOF_CARD_SCHEMA = "kelvanor.proof_card.v1";
// The maker's site is a setting of the application; callers pass its origin
// as `site_origin`. Without a usable one, the card's links stay site paths.
const DOWNLOAD_PAGE_PATH = "/telecharger-scanner-ia-local";

export function broadOsLabel(scan) {
  const source = record(scan);
  const text = cleanText(source.os_name || source.os, 80);
  const lower = text.toLowerCase();
  if (lower.includes("windows")) return "Windows";
  if (["linux", "ubuntu", "debian", "fedora"].some((word) => lower.includes(word))) return "Linux";
  if (lower.includes("mac") || lower.includes("darwin")) return "macOS";
  return text || "OS non précisé";
}

export function siteOrigin(value) {
  const origin = cleanText(value, 200).replace(/\/+$/, "");
  // Plain http only for a service on this machine.
  return /^(?:https:\/\/[A-Za-z0-9.-]+|http:\/\/127\.0\.0\.1)(?::\d{1,5})?$/.test(origin) ? origin : "";
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

export function exactShareUrl(value, origin) {
  const address = cleanText(value, 500);
  const pattern = new RegExp(`^${escapeRegExp(origin)}/r/[A-Za-z0-9_-]+$`);
  return pattern.test(address) ? address : "";
}

export function buildProofCard(rawInput) {
  const input = record(rawInput);
  const protocol = record(input.protocol);
  const benchmark = record(input.benchmark);
  const scan = record(input.scan);
  const binding = record(protocol.binding);
  const measurement = record(protocol.measurement);
  const eligibility = record(protocol.eligibility);
  if (eligibility.local_measured_proof !== true) return null;
  if (cleanText(binding.model, 160) !== cleanText(benchmark.model, 160)) return null;
  const speed = finiteNumber(benchmark.estimated_tokens_per_second);
  if (!sameSpeedToOneDecimal(finiteNumber(measurement.tokens_per_second), speed)) return null;

  const standard = eligibility.standard_comparison === true;
  const bottleneck = isObject(input.bottleneck) ? input.bottleneck : explainBottleneck({ benchmark, scan });
  const decision = isObject(input.decision)
    ? input.decision
    : buildMeasuredDecision({ benchmark, protocol, bottleneck, trend: input.trend });
  const cause = record(bottleneck.primary);
  const producer = record(protocol.producer);
  const origin = siteOrigin(input.site_origin);
  const sharedReport = exactShareUrl(input.share_url, origin);
  const executionMode = cleanText(binding.execution_mode || benchmark.execution_mode || "auto", 24);
  return {
    schema: PROOF_CARD_SCHEMA,
    card_version: "1.1.0",
    generated_at: givenText(input.generated_at) || givenText(protocol.captured_at) || nowIso(),
    badge: {
      key: standard ? "standard_measured" : "local_measured",
      label: standard ? "Protocole standard mesuré" : "Mesure locale Kelvanor",
      verified: false,
      verification_label: "Mesuré localement · identité non attestée",
    },
    headline: `${cleanText(benchmark.model, 160)} · ${numberText(speed)} tok/s`,
    machine: {
      cpu: cleanText(scan.cpu_name, 160),
      ram_gb: nullableNumber(scan.ram_gb),
      gpu: cleanText(scan.gpu_name || scan.gpu, 160),
      vram_gb: nullableNumber(scan.vram_gb),
      unified_memory: scan.unified_memory === true,
      os: broadOsLabel(scan),
    },
    model: {
      ref: cleanText(benchmark.model, 160),
      runtime: cleanText(binding.runtime || benchmark.runtime, 32),
      ollama_version: cleanText(binding.ollama_version, 80),
      execution_mode: executionMode,
    },
    measurement: {
      measured_at: cleanText(protocol.captured_at || input.measured_at, 48),
      tokens_per_second: speed,
      prompt_tokens_per_second: finiteNumber(benchmark.prompt_tokens_per_second),
      elapsed_ms: finiteNumber(benchmark.elapsed_ms),
      load_duration_ms: finiteNumber(benchmark.load_duration_ms),
      runtime_processor: cleanText(benchmark.runtime_processor || "unknown", 24),
      gpu_offload_percent: measurement.allocation_measured === true ? nullableNumber(benchmark.runtime_gpu_offload_percent) : null,
      source: "ollama_api",
      measured: true,
    },
    protocol: {
      schema: cleanText(protocol.schema, 80),
      version: cleanText(protocol.protocol_version, 24),
      prompt_kind: cleanText(binding.prompt_kind, 80) || "custom",
      prompt_sha256: cleanText(binding.prompt_sha256, 64),
      execution_mode: executionMode,
      settings: isObject(binding.settings) ? JSON.parse(JSON.stringify(binding.settings)) : {},
      public_aggregate_eligible: eligibility.public_aggregate === true,
    },
    diagnosis: {
      primary_key: cleanText(cause.key, 80) || "unknown",
      label: cleanText(cause.label, 160) || "Goulot non mesuré",
      confidence: cleanText(cause.confidence, 24) || "none",
      statement: cleanText(cause.statement, 320),
      purchase: isObject(bottleneck.purchase)
        ? { ...bottleneck.purchase }
        : { key: "measure_first", headline: "Mesurer avant achat", summary: "Aucun achat n'est déduit automatiquement." },
    },
    decision,
    producer: {
      name: "Kelvanor Local Tarvelo",
      app_version: cleanText(producer.app_version, 40),
      build_id: cleanText(producer.build_id, 80),
      source_commit: cleanText(producer.source_commit, 80),
    },
    links: {
      shared_report: sharedReport,
      product: `${origin}${DOWNLOAD_PAGE_PATH}`,
    },
    privacy: {
      raw_prompt_included: false,
      raw_output_included: false,
      machine_identifier_included: false,
      account_identifier_included: false,
      personal_path_included: false,
      ip_address_included: false,
    },
    assurance: {
      physical_field_proof: false,
      identity_verified: false,
      local_measurement_exact: true,
      digest_semantics: "coherence_only",
      verification_semantics: "coherence_not_provenance",
      revocable_public_link: sharedReport !== "",
    },
    limitations: [
      "Cette carte décrit une mesure locale ponctuelle, pas une garantie de performance permanente.",
      "Le checksum éventuel prouve la cohérence du JSON, jamais l'identité du PC ou de son propriétaire.",
      "La décision d'action et d'achat vaut uniquement pour ce modèle et ce protocole.",
      standard
        ? "La comparaison publique reste soumise aux contrôles serveur et au seuil de cohorte."
        : "Un prompt personnalisé n'est pas éligible aux comparaisons publiques standard.",
    ],
  };
}
