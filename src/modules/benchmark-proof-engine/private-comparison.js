// Two proof cards of the same owner compared on one exact protocol: measured
// gaps per metric, never a global winner, a cause or a purchase advice.
import { canonicalJson, stableCanonicalValue } from "./canonical.js";
import { BENCHMARK_PROTOCOL_SCHEMA } from "./protocol.js";
import { PROOF_CARD_SCHEMA } from "./proof-card.js";
import { proofCardPrivacyAudit } from "./privacy.js";
import { cleanText, finiteNumber, isObject, nullableNumber, record, roundDecimals, unique } from "./values.js";

export const PRIVATE_MACHINE_COMPARISON_SCHEMA = "kelvanor.private_machine_comparison.v1";
const HEX_64 = /^[0-9a-fA-F]{64}$/;
const PRIVACY_FLAGS = [
  "raw_prompt_included",
  "raw_output_included",
  "machine_identifier_included",
  "account_identifier_included",
  "personal_path_included",
  "ip_address_included",
];
const METRICS = [
  ["generation_tokens_per_second", "Génération", "tok/s", "tokens_per_second", true],
  ["prompt_tokens_per_second", "Préremplissage", "tok/s", "prompt_tokens_per_second", true],
  ["load_duration_ms", "Chargement", "ms", "load_duration_ms", false],
  ["elapsed_ms", "Durée totale", "ms", "elapsed_ms", false],
  ["gpu_offload_percent", "Placement GPU", "points", "gpu_offload_percent", true],
];
const PROTOCOL_BLOCKERS = [
  ["model", "modèle différent"],
  ["protocol_version", "version de protocole différente"],
  ["prompt_kind", "type de prompt différent"],
  ["prompt_sha256", "prompt différent"],
  ["runtime", "runtime différent"],
  ["ollama_version", "version Ollama différente"],
  ["execution_mode", "mode CPU/GPU différent"],
];

function isHexDigest(value) {
  return typeof value === "string" && HEX_64.test(value);
}

export function privateMachineProofCardBlockers(card, slot, integrityVerified) {
  const source = record(card);
  const integrity = record(source.integrity);
  const model = record(source.model);
  const protocol = record(source.protocol);
  const measurement = record(source.measurement);
  const privacy = record(source.privacy);
  const blockers = [];
  if (source.schema !== PROOF_CARD_SCHEMA) blockers.push("schéma de carte invalide");
  if (integrityVerified !== true) blockers.push("SHA-256 non vérifié");
  if (integrity.algorithm !== "SHA-256" || !isHexDigest(integrity.digest)) blockers.push("empreinte SHA-256 absente");
  if (!proofCardPrivacyAudit(card).ok) blockers.push("données interdites détectées");
  if (cleanText(model.ref) === "") blockers.push("modèle absent");
  if (cleanText(model.runtime) === "") blockers.push("runtime absent");
  if (cleanText(model.ollama_version) === "") blockers.push("version Ollama absente");
  const protocolMode = cleanText(protocol.execution_mode);
  const modelMode = cleanText(model.execution_mode);
  if (protocolMode === "" && modelMode === "") blockers.push("mode d'exécution absent");
  else if (protocolMode !== "" && modelMode !== "" && protocolMode !== modelMode) blockers.push("mode d'exécution interne incohérent");
  if (protocol.schema !== BENCHMARK_PROTOCOL_SCHEMA) blockers.push("protocole v2 absent");
  if (protocol.version !== "2.0.0") blockers.push("version du protocole absente ou incompatible");
  if (cleanText(protocol.prompt_kind) === "") blockers.push("type de prompt absent");
  if (!isHexDigest(protocol.prompt_sha256)) blockers.push("digest du prompt absent");
  if (!isObject(protocol.settings)) blockers.push("réglages d'exécution absents");
  if (
    measurement.measured !== true ||
    measurement.source !== "ollama_api" ||
    !(finiteNumber(measurement.tokens_per_second) > 0) ||
    record(source.assurance).local_measurement_exact !== true
  ) {
    blockers.push("mesure Ollama API exacte absente");
  }
  const offload = measurement.gpu_offload_percent;
  if (typeof offload === "number" && (offload < 0 || offload > 100)) blockers.push("placement GPU hors limites");
  if (PRIVACY_FLAGS.some((flag) => privacy[flag] !== false)) blockers.push("déclaration de confidentialité incompatible");
  const prefix = slot === "b" ? "Carte B : " : "Carte A : ";
  return unique(blockers).map((blocker) => prefix + blocker);
}

function comparisonProtocol(card) {
  const source = record(card);
  const model = record(source.model);
  const protocol = record(source.protocol);
  return {
    model: cleanText(model.ref, 160),
    protocol_version: cleanText(protocol.version, 24),
    prompt_kind: cleanText(protocol.prompt_kind, 80),
    prompt_sha256: cleanText(protocol.prompt_sha256, 64).toLowerCase(),
    runtime: cleanText(model.runtime, 32),
    ollama_version: cleanText(model.ollama_version, 80),
    execution_mode: cleanText(protocol.execution_mode || model.execution_mode, 24),
    settings: isObject(protocol.settings) ? stableCanonicalValue(protocol.settings) : {},
  };
}

function comparisonMachine(card, slot) {
  const source = record(card);
  const machine = record(source.machine);
  return {
    slot,
    label: slot === "b" ? "Machine B" : "Machine A",
    cpu: cleanText(machine.cpu, 160),
    ram_gb: nullableNumber(machine.ram_gb),
    gpu: cleanText(machine.gpu, 160),
    vram_gb: nullableNumber(machine.vram_gb),
    unified_memory: machine.unified_memory === true,
    os: cleanText(machine.os, 80),
    measured_at: cleanText(record(source.measurement).measured_at, 48),
    proof_digest: cleanText(record(source.integrity).digest, 64).toLowerCase(),
  };
}

function comparisonMetric([key, label, unit, member, higherIsBetter], cardA, cardB) {
  const a = record(record(cardA).measurement)[member];
  const b = record(record(cardB).measurement)[member];
  const metric = { key, label, unit, a: null, b: null, delta: null, delta_percent: null, relative_gap_percent: null };
  const usable = (value) => typeof value === "number" && Number.isFinite(value) && (key === "gpu_offload_percent" || value > 0);
  if (!usable(a) || !usable(b)) return { ...metric, interpretation: "unavailable", observed_faster_slot: null };
  const deltaPercent = a === 0 ? null : roundDecimals(((b - a) / Math.abs(a)) * 100, 1);
  const largest = Math.max(Math.abs(a), Math.abs(b));
  const effective = deltaPercent === null ? null : higherIsBetter ? deltaPercent : -deltaPercent;
  const close = effective !== null && Math.abs(effective) < 3;
  let interpretation = "a_measured_faster";
  let faster = "a";
  if (close) [interpretation, faster] = ["measured_close", null];
  else if (effective === null) [interpretation, faster] = ["measured_difference", null];
  else if (effective > 0) [interpretation, faster] = ["b_measured_faster", "b"];
  return {
    ...metric,
    a,
    b,
    delta: roundDecimals(b - a, 3),
    delta_percent: deltaPercent,
    relative_gap_percent: largest === 0 ? 0 : roundDecimals((Math.abs(b - a) / largest) * 100, 1),
    interpretation,
    observed_faster_slot: faster,
  };
}

function comparisonStatement(comparable, metrics) {
  if (!comparable) return "Aucun écart n'est calculé tant que les conditions diffèrent.";
  const generation = metrics[0];
  if (generation.interpretation === "measured_close") return "Écart de génération inférieur à 3 % sur ce test exact.";
  if (generation.observed_faster_slot === "a" || generation.observed_faster_slot === "b") {
    const machine = generation.observed_faster_slot === "b" ? "machine B" : "machine A";
    return `Le débit de génération mesuré par la ${machine} est le plus élevé sur ce test exact.`;
  }
  return "Le débit de génération n'est pas interprétable.";
}

export function comparePrivateMachineProofCards(rawInput) {
  const input = record(rawInput);
  const cardA = input.card_a;
  const cardB = input.card_b;
  const ownerConfirmed = input.owner_confirmed === true;
  const blockers = [
    ...privateMachineProofCardBlockers(cardA, "a", input.integrity_a_verified === true),
    ...privateMachineProofCardBlockers(cardB, "b", input.integrity_b_verified === true),
  ];
  if (!ownerConfirmed) blockers.push("Confirmez que vous contrôlez les deux machines et leurs exports");
  const digestA = cleanText(record(record(cardA).integrity).digest, 64).toLowerCase();
  const digestB = cleanText(record(record(cardB).integrity).digest, 64).toLowerCase();
  if (digestA !== "" && digestA === digestB) blockers.push("Les deux cartes sont identiques");
  const protocolA = comparisonProtocol(cardA);
  const protocolB = comparisonProtocol(cardB);
  for (const [member, blocker] of PROTOCOL_BLOCKERS) {
    if (protocolA[member] !== protocolB[member]) blockers.push(blocker);
  }
  if (canonicalJson(protocolA.settings) !== canonicalJson(protocolB.settings)) blockers.push("réglages d'exécution différents");
  const found = unique(blockers);
  const comparable = found.length === 0;
  const metrics = comparable ? METRICS.map((definition) => comparisonMetric(definition, cardA, cardB)) : [];
  return {
    schema: PRIVATE_MACHINE_COMPARISON_SCHEMA,
    comparison_version: "1.0.0",
    generated_at: cleanText(input.generated_at, 48),
    status: comparable ? "measured_difference" : "comparison_suspended",
    comparable,
    blockers: found,
    protocol: comparable ? protocolA : null,
    machines: { a: comparisonMachine(cardA, "a"), b: comparisonMachine(cardB, "b") },
    metrics,
    summary: {
      headline: comparable ? "Écart mesuré sur protocole identique" : "Comparaison suspendue",
      statement: comparisonStatement(comparable, metrics),
      global_winner: false,
      quality_compared: false,
      purchase_justified: false,
    },
    context: {
      same_owner_and_two_machines_claimed: ownerConfirmed,
      owner_identity_verified: false,
      distinct_machines_verified: false,
      local_only: true,
      network_used: false,
    },
    semantics: {
      exact_protocol_only: true,
      one_protocol_only: true,
      performance_not_quality: true,
      no_global_winner: true,
      no_purchase_advice: true,
      no_network_discovery: true,
      no_implicit_sync: true,
      ownership_claim_is_not_attestation: true,
      digest_proves_coherence_not_identity: true,
      cause_proven: false,
    },
    limitations: [
      "Le résultat vaut uniquement pour ce modèle, ce prompt, ce runtime, cette version Ollama et ces réglages.",
      "Le SHA-256 vérifie la cohérence de chaque JSON, jamais l'identité du propriétaire ou du PC.",
      "Un écart de vitesse ne compare ni la qualité des réponses ni la valeur générale des machines.",
      "Aucune cause et aucun achat ne sont déduits de cette comparaison.",
    ],
  };
}
