// @ts-check
// The proof card as the page handles it: reusing the card stored at
// measurement time, the privacy markers, finalising with the coherence
// digest, the Markdown text, the file name and the sync envelope. Pure apart
// from the digest function handed in.
import { isObject, record, textOf } from "../shell/values.js";
import { confidenceLabel } from "../shell/confidence-text.js";

export const PROOF_ENVELOPE_SCHEMA = "kelvanor.benchmark_proof_envelope.v1";
export const PRODUCT_PATH = "/telecharger-scanner-ia-local";
export const CARD_REQUIRED = "Une mesure Ollama API avec protocole v2 est requise";

const deepCopy = (value) => JSON.parse(JSON.stringify(value));

// The stored card of `benchmark`, adjusted to the current share address, when
// it still describes this very measurement; else null.
export function storedProofCard(benchmark, protocol, { engine, sameModel, shareUrl, siteOrigin }) {
  const card = record(benchmark).proof_card_v1;
  if (!isObject(card) || card.schema !== engine.PROOF_CARD_SCHEMA) return null;
  const decision = record(card.decision);
  if (decision.schema !== engine.MEASURED_DECISION_SCHEMA || !isObject(protocol)) return null;
  const evidence = record(decision.evidence);
  if (!sameModel(record(card.model).ref, benchmark.model) || !sameModel(evidence.model, benchmark.model)) return null;
  const speed = Number(benchmark.estimated_tokens_per_second);
  if (!engine.withinOneHundredth(Number(record(card.measurement).tokens_per_second), speed)) return null;
  if (!engine.withinOneHundredth(Number(evidence.tokens_per_second), speed)) return null;
  const binding = record(protocol.binding);
  const cardProtocol = record(card.protocol);
  const model = record(card.model);
  const same = [
    [record(card.measurement).measured_at, protocol.captured_at],
    [cardProtocol.prompt_sha256, binding.prompt_sha256],
    [model.runtime, binding.runtime],
    [model.ollama_version, binding.ollama_version],
    [cardProtocol.execution_mode ?? model.execution_mode, binding.execution_mode],
  ].every(([left, right]) => textOf(left) === textOf(right));
  if (!same) return null;
  const copy = deepCopy(card);
  const link = engine.exactShareUrl(shareUrl, siteOrigin);
  copy.links = { ...record(copy.links), shared_report: link };
  copy.assurance = { ...record(copy.assurance), revocable_public_link: link !== "" };
  return copy;
}

// The texts a shared proof must never contain. The scan's name is left out
// when it only repeats the CPU or GPU name, which the card carries anyway: on
// a machine without a GPU the name is the CPU's, and it would refuse every card.
export function privacyMarkers(scan, benchmark) {
  const machine = record(scan);
  const result = record(benchmark);
  const name = textOf(machine.name).trim();
  const hardwareName = name !== "" && (name === textOf(machine.cpu_name).trim() || name === textOf(machine.gpu_name).trim());
  return [machine.machine_key, hardwareName ? "" : machine.name, result.prompt, result.output_preview, result.output_text]
    .map((value) => textOf(value))
    .filter((marker) => marker !== "");
}

// The card with its integrity block, or a thrown French failure.
export async function finalizeProofCard(card, markers, { engine, digest }) {
  if (!isObject(card)) throw new Error(CARD_REQUIRED);
  const audit = engine.proofCardPrivacyAudit(card, markers);
  if (!audit.ok) throw new Error(`Carte refusée par le contrôle de confidentialité : ${audit.violations.join(", ")}`);
  const body = { ...card };
  delete body.integrity;
  return {
    ...body,
    integrity: {
      algorithm: "SHA-256",
      canonicalization: "recursive-key-sort-json-v1",
      scope: "canonical_document_without_integrity",
      digest: await digest(engine.canonicalJson(body)),
      identity_signature: false,
      verification_semantics: "coherence_not_provenance",
    },
  };
}

function orText(value, fallback) {
  const shown = textOf(value);
  return shown === "" ? fallback : shown;
}

export function proofCardMarkdown(card, siteOrigin) {
  if (!isObject(card)) return "";
  const badge = record(card.badge);
  const machine = record(card.machine);
  const measurement = record(card.measurement);
  const model = record(card.model);
  const producer = record(card.producer);
  const diagnosis = record(card.diagnosis);
  const decision = record(card.decision);
  const protocol = record(card.protocol);
  const integrity = record(card.integrity);
  const links = record(card.links);
  const amount = (value) => (value === null || value === undefined ? "?" : textOf(value));
  const prefill = Number(measurement.prompt_tokens_per_second) || 0;
  const placement =
    measurement.gpu_offload_percent === null || measurement.gpu_offload_percent === undefined
      ? "allocation CPU/GPU non prouvée"
      : `${measurement.gpu_offload_percent} % sur GPU`;
  const lines = [
    `# ${textOf(badge.label)}`,
    `**${textOf(card.headline)}**`,
    `- Machine: ${textOf(machine.cpu)} · ${textOf(machine.gpu)} · ${amount(machine.ram_gb)} Go RAM · ${amount(machine.vram_gb)} Go VRAM`,
    `- Mesure: ${textOf(measurement.tokens_per_second)} tok/s · préremplissage ${prefill === 0 ? "n/a" : prefill} tok/s · ${placement}`,
    `- Mesurée le: ${orText(measurement.measured_at, "date indisponible")}`,
    `- Runtime: ${textOf(model.runtime)} · Ollama ${orText(model.ollama_version, "version inconnue")}`,
    `- Build: ${orText(producer.build_id, "inconnu")} · commit ${orText(producer.source_commit, "inconnu")}`,
    `- Diagnostic: ${textOf(diagnosis.label)} · confiance ${confidenceLabel(diagnosis.confidence)}`,
    `- Décision mesurée: ${orText(decision.headline, textOf(record(diagnosis.purchase).headline))}`,
    `- Tendance: ${orText(record(decision.trend).label, "non calculée")}`,
    `- Action minimale: ${orText(record(decision.action).label, "mesurer avant d'agir")}`,
    `- Protocole: ${textOf(protocol.schema)} · ${textOf(protocol.prompt_kind)}`,
    `- Assurance: ${textOf(badge.verification_label)}`,
    integrity.digest ? `- SHA-256 de cohérence: ${integrity.digest}` : "",
    links.shared_report ? `- Rapport: ${links.shared_report}` : "",
    ...(Array.isArray(card.limitations) ? card.limitations : []).map((limitation) => `- Limite: ${textOf(limitation)}`),
    `Produit par Kelvanor Local Tarvelo · ${siteOrigin}${PRODUCT_PATH}`,
  ];
  return lines.filter((line) => line !== "").join("\n");
}

// "kelvanor-proof-card-<model>.json", the model part reduced to letters,
// digits, ".", "_" and "-".
export function proofCardFileName(card) {
  const ref = textOf(record(record(card).model).ref).trim().toLowerCase();
  const part = ref.replace(/[^a-z0-9._-]+/g, "-") || "modele";
  return `kelvanor-proof-card-${part}.json`;
}

// The envelope that travels with a benchmark sync, or null when a part is
// missing or the audit finds anything private.
export function proofEnvelope({ protocol, bottleneck, decision, card }, markers, engine) {
  if (!isObject(protocol) || !isObject(decision) || !isObject(card)) return null;
  const envelope = { schema: PROOF_ENVELOPE_SCHEMA, protocol, bottleneck, decision, proof_card: card };
  return engine.proofCardPrivacyAudit(envelope, markers).ok ? envelope : null;
}
